// Windows: the launcher's plug-in shows its own notifications; the command line shows none.
#include "cli/desktop_notifier.h"

namespace ferrolan_cli {

class DesktopNotifier::Worker {};

DesktopNotifier::DesktopNotifier() = default;
DesktopNotifier::~DesktopNotifier() = default;
void DesktopNotifier::text(const localsend::TextMessage&) {}
void DesktopNotifier::outcome(const localsend::ReceiveOutcome&) {}

}  // namespace ferrolan_cli
