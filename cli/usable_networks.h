// The networks the command-line tools work on: every usable interface of this machine
// (none when FERROLAN_INTERFACES leaves none), as the receiver and the discovery take them.
#pragma once

#include <vector>

#include "engine/discovery/network.h"

namespace ferrolan_cli {

// receiving marks each network as one the server listens and answers on.
std::vector<localsend::Network> usableNetworks(bool receiving);

}  // namespace ferrolan_cli
