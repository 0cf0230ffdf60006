// The command line of ferrolan-term and the defaults it takes from the environment:
// the keyword, the plug-in's locale, its data folder and settings file, the plug-in
// program, and the paths handed over at start. main() reads these once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ferrolan_term {

// What the defaults are made from; read from the process by readHostEnvironment().
struct HostEnvironment {
  std::map<std::string, std::string> variables;  // the environment variables that are set
  std::string currentFolder;                     // absolute
  std::string programFolder;                     // the folder of ferrolan-term itself
  std::string passwordHome;                      // this user's home in the password database
};

struct Options {
  bool help = false;
  std::string keyword = "ls";
  std::string locale;              // "en" or "zh"
  std::string dataDir;             // absolute
  std::string settingsFile;        // absolute
  std::string pluginPath;          // absolute
  std::string logFile;             // the plug-in's standard error: dataDir/term.log
  std::vector<std::string> files;  // absolute, in the order given
};

// Nothing on a bad command line; error then says why in one line.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, const HostEnvironment& environment,
                                    std::string* error);

std::string helpText();

}  // namespace ferrolan_term
