// Not yet on Windows: GetExtendedTcpTable is not read, so no other program is seen listening.
#include "engine/receive/listen_ports.h"

namespace localsend {

bool otherProgramListens(std::uint16_t) { return false; }

}  // namespace localsend
