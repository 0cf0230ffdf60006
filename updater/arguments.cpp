#include "updater/arguments.h"

namespace ostrival {

std::string Arguments::value(const std::string& name) const {
  auto found = switches.find(name);
  return found == switches.end() ? std::string() : found->second;
}

std::string removeTrailingSeparators(std::string path) {
  while (path.size() > 2 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

Arguments parseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  for (size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    if (arg == "--portable") {
      parsed.mode = Mode::portable;
    } else if (arg == "--watch-setup") {
      parsed.mode = Mode::watchSetup;
    } else if (arg.starts_with("--") && index + 1 < args.size()) {
      parsed.switches[arg] = args[index + 1];
      ++index;
    }
  }
  for (const char* folderSwitch : {"--app", "--stage", "--backup"}) {
    auto found = parsed.switches.find(folderSwitch);
    if (found != parsed.switches.end()) found->second = removeTrailingSeparators(found->second);
  }
  return parsed;
}

}  // namespace ostrival
