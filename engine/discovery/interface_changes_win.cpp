// IPv4 interface changes from NotifyIpInterfaceChange; the system calls back on a
// thread of its own, and CancelMibChangeNotify2 waits for a callback under way.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "engine/discovery/interface_changes.h"
#include "base/log.h"

namespace localsend {

struct InterfaceChanges::Watch {
  HANDLE notification = nullptr;
};

namespace {

void WINAPI interfaceChanged(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
  const auto& changed = *static_cast<const std::function<void()>*>(context);
  base::guardedStep("watching interface changes", [&] { changed(); });
}

}  // namespace

InterfaceChanges::InterfaceChanges(std::function<void()> changed) : changed_(std::move(changed)) {}

InterfaceChanges::~InterfaceChanges() { stop(); }

bool InterfaceChanges::start(std::string* error) {
  if (watch_) return true;
  auto watch = std::make_unique<Watch>();
  // No initial notification: the engine looks at the interfaces on its own at once.
  DWORD result = ::NotifyIpInterfaceChange(AF_INET, interfaceChanged, &changed_, FALSE, &watch->notification);
  if (result != NO_ERROR) {
    if (error) *error = "NotifyIpInterfaceChange " + std::to_string(result);
    return false;
  }
  watch_ = std::move(watch);
  return true;
}

void InterfaceChanges::stop() {
  if (!watch_) return;
  if (watch_->notification) ::CancelMibChangeNotify2(watch_->notification);
  watch_.reset();
}

}  // namespace localsend
