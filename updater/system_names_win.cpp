// The names the updater uses on Windows.
#include "updater/files.h"
#include "updater/launcher.h"

namespace ostrival {

const char kPathSeparator = '\\';
const char kLauncherExecutable[] = "Rendalo.exe";

}  // namespace ostrival
