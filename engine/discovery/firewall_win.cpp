// Not yet on Windows: the Windows Firewall is not asked; firewalld never runs here, so nothing is probed and no hint shows.
#include "engine/discovery/firewall.h"

namespace localsend {

bool firewalldRuns() { return false; }

}  // namespace localsend
