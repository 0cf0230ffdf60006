// "ferrolan-cli send": one send to a device given by its address, or by its name or
// fingerprint prefix (found by a short search), with a progress bar on a terminal
// and an exit code per outcome kind. Registered in main.cpp's command table.
#pragma once

#include "cli/commands.h"
#include "engine/send/send_outcome.h"

namespace ferrolan_cli {

// A send by name found a device, but not the one remembered for that name (another
// fingerprint), or one remembered over HTTPS that now offers only plain HTTP.
inline constexpr int kExitNotTheKnownDevice = 4;

int runSend(const Arguments& arguments);
const char* sendHelp();

// A send that went, but without items the collection left out (named on standard
// error), when --skip-missing did not ask for that.
inline constexpr int kExitPartial = 5;

// 0 for sent and textDelivered, kExitPartial for sent with items leftOut; 10 + the
// kind's number for every other kind.
int sendExitCode(localsend::SendOutcome::Kind kind, bool leftOut = false);

}  // namespace ferrolan_cli
