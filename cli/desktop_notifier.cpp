/*
 * Chains the notifier onto a receiver's two callbacks: what was set before still runs first, if
 * anything was, and the notifier, held by plain pointer, must outlive the callbacks.
 */
#include "cli/desktop_notifier.h"

#include <utility>

namespace ferrolan_cli {

void announceOnDesktop(localsend::ReceiverCallbacks* callbacks, DesktopNotifier* notifier) {
  callbacks->textMessage = [told = std::move(callbacks->textMessage), notifier](const localsend::TextMessage& text) {
    if (told) told(text);
    notifier->text(text);
  };
  callbacks->receiveOutcome = [told = std::move(callbacks->receiveOutcome),
                               notifier](const localsend::ReceiveOutcome& outcome) {
    if (told) told(outcome);
    notifier->outcome(outcome);
  };
}

}  // namespace ferrolan_cli
