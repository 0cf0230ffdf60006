// The receive command's events as one JSON object per line on standard output, the
// form scripts read (with --json, or whenever standard output is not a terminal).
// The keys are stable (scripts and tests read them); receiveHelp() documents them.
#pragma once

#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "sdk/json.h"

namespace ferrolan_cli {

rendalo::Json listeningEvent(int port, const std::vector<std::string>& addresses, const std::string& fingerprint);
rendalo::Json requestEvent(const localsend::IncomingRequest& request);
rendalo::Json textEvent(const localsend::TextMessage& text);
rendalo::Json progressEvent(const localsend::ReceiveProgress& progress);
rendalo::Json outcomeEvent(const localsend::ReceiveOutcome& outcome);
rendalo::Json registeredEvent(const localsend::DeviceInfo& info, const std::string& address, bool verified);
rendalo::Json stoppedEvent();

// One line, flushed, through the console.
void printEvent(const rendalo::Json& event);

}  // namespace ferrolan_cli
