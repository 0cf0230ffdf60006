// The names the updater uses on Linux.
#include "updater/files.h"
#include "updater/launcher.h"

namespace ostrival {

const char kPathSeparator = '/';
const char kLauncherExecutable[] = "Rendalo";

}  // namespace ostrival
