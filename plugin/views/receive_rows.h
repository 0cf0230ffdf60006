// The rows of the receiving side: the engine that could not start, the request that
// waits for an answer, the running receive, texts that arrived, the last receive, and
// the receive status row with its hints. Pure builders over plain records; queryRows
// puts them in order and the plug-in's action handler carries out their actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "plugin/views/view_state.h"
#include "plugin/views/wording.h"
#include "sdk/plugin.h"

namespace localsend {

// The only row while the engine is not running.
rendalo::Item startFailureRow(const Wording& wording, const std::string& startError);

// targetFolder is the receive folder the receiver is configured with; defaultFolder
// only decides how it is labelled. The countdown shows the whole seconds left until
// the request's deadline, never below 0.
rendalo::Item incomingRequestRow(const Wording& wording, const IncomingRequest& request,
                                 const std::u16string& targetFolder, const std::u16string& defaultFolder,
                                 SteadyNanos now);

// Its data names the session, so its Cancel ends that receive and no later one.
rendalo::Item receiveProgressRow(const Wording& wording, const ReceiveProgress& progress);

rendalo::Item receivedTextRow(const Wording& wording, const ReceivedText& text, SteadyNanos now);

rendalo::Item lastReceivedRow(const Wording& wording, const LastReceived& received, const std::u16string& defaultFolder,
                              SteadyNanos now);

// The receive status row and its hints. The first thing that keeps files from coming
// in gives a hint row alone and sets *problem; otherwise the status row comes, followed
// by a hint for a public network that receives nothing while others do, and *problem
// is cleared. folderReachable is the last folder check, none while it has not run (the
// folder then counts as reachable). A status not known yet gives no rows (*problem set).
std::vector<rendalo::Item> receiveRows(const Wording& wording, const ReceiveStatus& status,
                                       std::optional<bool> folderReachable, const std::u16string& defaultFolder,
                                       bool* problem);

}  // namespace localsend
