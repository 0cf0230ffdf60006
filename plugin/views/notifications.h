// The notification each engine event shows: title, text and what a click does. The
// plug-in's event callbacks call these after updating the state and send the result;
// nothing here keeps state (the text rate limit lives with the plug-in).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "engine/send/send_outcome.h"
#include "plugin/views/wording.h"
#include "base/json.h"

namespace localsend {

struct Toast {
  std::string title;
  std::string text;
  std::vector<base::Json> click;  // effects run when the notification is clicked
};

// keyword is the launcher keyword that brings up the plug-in's own view.
std::optional<Toast> incomingRequestToast(const Wording& wording, const IncomingRequest& request,
                                          const std::string& keyword);
std::optional<Toast> textMessageToast(const Wording& wording, const TextMessage& message, const std::string& keyword);
// None for receives the user ended here (declined or stopped).
std::optional<Toast> receiveOutcomeToast(const Wording& wording, const ReceiveOutcome& outcome,
                                         const std::string& keyword, const std::u16string& defaultFolder);
// None for a send the user cancelled.
std::optional<Toast> sendOutcomeToast(const Wording& wording, const SendOutcome& outcome, const std::string& keyword);

}  // namespace localsend
