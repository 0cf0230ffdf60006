// Not yet on Windows: the launcher's named mutex, event and message window are not opened; no runtime folder, nothing held, present, set or shown.
#include "updater/named_objects.h"

namespace ostrival {

std::string runtimeFolder() { return ""; }

HeldMutex::~HeldMutex() = default;

HeldMutex createNamedMutex(const std::string&) { return HeldMutex(); }

bool namedMutexPresent(const std::string&) { return false; }

bool setNamedEvent(const std::string&) { return false; }

bool messageWindowShown(const std::string&, long) { return false; }

}  // namespace ostrival
