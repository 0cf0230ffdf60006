/*
 * Turns the argument words into a mode and a map from switch name, dashes included, to value, with
 * trailing separators cut from three folder values.
 */
#include "updater/arguments.h"

#include "base/option_reader.h"

namespace ostrival {

// An absent switch and one given an empty value both come back as an empty string.
std::string Arguments::value(const std::string& name) const {
  auto found = switches.find(name);
  return found == switches.end() ? std::string() : found->second;
}

// "C:\app\/" becomes "C:\app"; a path of one or two characters, such as "/", is left alone.
std::string removeTrailingSeparators(std::string path) {
  while (path.size() > 2 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

Arguments parseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  // The launcher writes every switch as "--name VALUE": "--name=x" and "--" are switch
  // names like any other here.
  base::OptionReader reader(args, {.inlineValues = false, .endMarker = false});
  while (reader.next()) {
    const std::string& word = reader.word();
    // When both mode switches are given, the later one wins.
    if (word == "--portable") {
      parsed.mode = Mode::portable;
    } else if (word == "--watch-setup") {
      parsed.mode = Mode::watchSetup;
    } else if (word.starts_with("--")) {
      std::string value;
      // A repeated switch keeps its last value; one whose value cannot be read leaves no entry.
      if (reader.value(&value, nullptr)) parsed.switches[word] = value;
    }
  }
  for (const char* folderSwitch : {"--app", "--stage", "--backup"}) {
    auto found = parsed.switches.find(folderSwitch);
    if (found != parsed.switches.end()) found->second = removeTrailingSeparators(found->second);
  }
  return parsed;
}

}  // namespace ostrival
