// Tells the engine at once when a link or an IPv4 address of the machine changes,
// so that it runs a network pass without waiting for the next round. The watch
// reads the system's notifications on a thread of its own and calls back from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace localsend {

class InterfaceChanges {
 public:
  // changed runs on the watch's thread, once per batch of notifications; it must
  // not call stop or destroy the watch.
  explicit InterfaceChanges(std::function<void()> changed);
  // Stops and joins the thread.
  ~InterfaceChanges();
  InterfaceChanges(const InterfaceChanges&) = delete;
  InterfaceChanges& operator=(const InterfaceChanges&) = delete;

  // Subscribes and starts the thread; on failure error receives "CALL ERRNO".
  bool start(std::string* error);
  // Wakes the thread and joins it; the callback is not called afterwards. Idempotent.
  void stop();

 private:
  struct Watch;
  std::function<void()> changed_;
  std::unique_ptr<Watch> watch_;
};

}  // namespace localsend
