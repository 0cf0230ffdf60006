// "ferrolan-cli forget NAME|FINGERPRINT": removes devices from the ones a send
// remembered (known-devices.json in the data folder), as ssh-keygen -R removes a host,
// so that the next send by that name takes the device that answers now. Registered in
// main.cpp's command table.
#pragma once

#include "cli/commands.h"

namespace ferrolan_cli {

int runForget(const Arguments& arguments);
const char* forgetHelp();

}  // namespace ferrolan_cli
