// "ferrolan-cli discover": one search for LocalSend devices on the usable networks
// (multicast announcements, then the /24 scan when nobody answers), printed as a
// table for a person or as one JSON object per device for a script. Registered in
// main.cpp's command table.
#pragma once

#include "cli/commands.h"

namespace ferrolan_cli {

int runDiscover(const Arguments& arguments);
const char* discoverHelp();

}  // namespace ferrolan_cli
