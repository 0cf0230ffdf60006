// The updater's command line: a mode word and "--name value" switches.
// Read once by the entry; everything after that works from this record.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ostrival {

enum class Mode { none, portable, watchSetup };

struct Arguments {
  Mode mode = Mode::none;
  // Switch name (with its "--") -> value; a later occurrence replaced an earlier one.
  std::map<std::string, std::string> switches;

  // The switch's value, or "" when it was not given.
  std::string value(const std::string& name) const;
};

// args excludes the program's own name. "--portable" and "--watch-setup" pick the mode
// (last one wins); any other "--x" followed by an argument takes it as its value.
// A switch in the last position and arguments without "--" are ignored. Trailing
// separators are removed from "--app", "--stage" and "--backup".
Arguments parseArguments(const std::vector<std::string>& args);

// Drops trailing "/" while the text is longer than 2 characters.
std::string removeTrailingSeparators(std::string path);

}  // namespace ostrival
