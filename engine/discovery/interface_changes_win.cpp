// Not yet on Windows: NotifyIpInterfaceChange is not registered; start fails with that reason and the regular passes see changes.
#include "engine/discovery/interface_changes.h"

namespace localsend {

struct InterfaceChanges::Watch {};

InterfaceChanges::InterfaceChanges(std::function<void()> changed) : changed_(std::move(changed)) {}

InterfaceChanges::~InterfaceChanges() { stop(); }

bool InterfaceChanges::start(std::string* error) {
  if (error) *error = "interface change notifications are not built for Windows yet";
  return false;
}

void InterfaceChanges::stop() { watch_.reset(); }

}  // namespace localsend
