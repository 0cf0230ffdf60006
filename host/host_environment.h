// The process facts the command line's defaults are made from: environment
// variables, the current folder, the folder of ferrolan-term itself and the user's
// home in the password database.
#pragma once

#include "host/options.h"

namespace ferrolan_term {

HostEnvironment readHostEnvironment();

}  // namespace ferrolan_term
