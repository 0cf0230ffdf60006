// Not yet on Windows: GetAdaptersAddresses is not read; the list is empty, so nothing is announced or scanned.
#include "engine/discovery/interfaces.h"

namespace localsend {

std::vector<NetworkInterface> listInterfaces() { return {}; }

}  // namespace localsend
