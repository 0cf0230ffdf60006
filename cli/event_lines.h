// The receive command's events as one JSON object per line on standard output, the
// form scripts read (with --json, or whenever standard output is not a terminal).
// The keys are stable (scripts and tests read them); receiveHelp() documents them.
#pragma once

#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "base/json.h"

namespace ferrolan_cli {

base::Json listeningEvent(int port, const std::vector<std::string>& addresses, const std::string& fingerprint);
base::Json requestEvent(const localsend::IncomingRequest& request);
base::Json textEvent(const localsend::TextMessage& text);
base::Json progressEvent(const localsend::ReceiveProgress& progress);
base::Json outcomeEvent(const localsend::ReceiveOutcome& outcome);
base::Json registeredEvent(const localsend::DeviceInfo& info, const std::string& address, bool verified);
base::Json stoppedEvent();

// One line, flushed, through the console.
void printEvent(const base::Json& event);

}  // namespace ferrolan_cli
