// Tells the desktop what "ferrolan-cli receive" took in, for a receiver that runs in
// the background (a systemd user service) where nobody watches its terminal: texts and
// file sets become notifications of the notification service on the session bus.
// Without a session bus, or with none of that service on it, nothing happens; a bus
// that cannot be reached is logged once ("--verbose" shows it). On Windows it does
// nothing.
#pragma once

#include <memory>

#include "engine/receive/receiver_records.h"

namespace ferrolan_cli {

class DesktopNotifier {
 public:
  // Reads the session bus's address and the user's language from the environment;
  // the bus itself is reached only when there is something to tell.
  DesktopNotifier();
  // Waits for the notification being delivered, if any (each bus call is cut off
  // after half a second); the ones still queued are dropped.
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Called on the receiver's threads; both return at once: a thread of the notifier's
  // own speaks to the bus, so a slow or hung notification server never holds a receive.
  void text(const localsend::TextMessage& message);
  void outcome(const localsend::ReceiveOutcome& outcome);

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace ferrolan_cli
