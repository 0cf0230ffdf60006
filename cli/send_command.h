// "ferrolan-cli send": one send to the device at an IPv4 address, learnt by
// registering with it first, with a progress bar on a terminal and an exit code per
// outcome kind. Registered in main.cpp's command table.
#pragma once

#include <memory>
#include <string>

#include "cli/commands.h"
#include "engine/security/tls_channel.h"
#include "engine/send/send_outcome.h"

namespace ferrolan_cli {

int runSend(const Arguments& arguments);
const char* sendHelp();

// 0 for sent and textDelivered; 10 + the kind's number for every other kind.
int sendExitCode(localsend::SendOutcome::Kind kind);


// Whether standard error is a terminal (the progress bar is drawn only there).
bool standardErrorIsTerminal();

}  // namespace ferrolan_cli
