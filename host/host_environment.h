// The process facts the command line's defaults are made from: environment
// variables, the current folder and the folder of ferrolan-term itself.
#pragma once

#include "host/options.h"

namespace ferrolan_term {

HostEnvironment readHostEnvironment();

}  // namespace ferrolan_term
