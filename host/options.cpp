/*
 * Turns the argument list and a snapshot of the environment into one set of options. The arguments
 * are read first, and defaults then fill what is still empty, so a given option wins over the
 * environment. Paths are made absolute as text against the snapshot's current folder; the code
 * here looks at the disk just to choose between two places for the plug-in. helpText() states the
 * same defaults in prose, so a changed default must be changed there too.
 */
#include "host/options.h"

#include <filesystem>
#include <system_error>

#include "base/home_folder.h"
#include "base/option_reader.h"
#include "host/language.h"

// Where an installation puts the plug-in, from the folder of ferrolan-term; the build
// sets it from its installation folders.
#ifndef FERROLAN_PLUGIN_FOLDER
#define FERROLAN_PLUGIN_FOLDER "../libexec/ferrolan"
#endif

namespace ferrolan_term {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as missing. The pointer leads into the map and is good
// as long as the map is unchanged.
const std::string* variable(const std::map<std::string, std::string>& variables, const std::string& name) {
  auto found = variables.find(name);
  return found == variables.end() || found->second.empty() ? nullptr : &found->second;
}

// Works on the text alone, so the path need not exist and ".." is removed without following
// symbolic links. From /home/u, "../a/" becomes /home/u/../a/, then /home/a/, then /home/a. The
// size test keeps "/" itself from becoming empty.
std::string absolute(const std::string& path, const std::string& currentFolder) {
  fs::path made(path);
  if (!made.is_absolute()) made = fs::path(currentFolder) / made;
  std::string normal = made.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// $XDG_NAME when it is an absolute path (relative ones are to be ignored), else
// fallback in the home folder; empty when neither is there.
std::string baseFolder(const HostEnvironment& environment, const std::string& xdgName, const char* fallback) {
  const std::string* xdg = variable(environment.variables, xdgName);
  if (xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
  const std::string* home = variable(environment.variables, "HOME");
  const std::string folder = base::homeFolderOf(home ? *home : std::string(), [&] { return environment.passwordHome; });
  // An empty result is passed up and becomes the "no home folder" error in parseOptions(). With a
  // home of /home/u and the fallback .local/share the result is /home/u/.local/share.
  if (folder.empty()) return {};
  return (fs::path(folder) / fallback).string();
}

// The plug-in beside ferrolan-term (a build folder), else where an installation puts
// it (FERROLAN_PLUGIN_FOLDER, relative to the programs' folder), else the first, so
// that the error names the usual place.
std::string defaultPluginPath(const std::string& programFolder) {
  const fs::path beside = fs::path(programFolder) / "ferrolan";
  const fs::path installed = fs::path(programFolder) / FERROLAN_PLUGIN_FOLDER / "ferrolan";
  std::error_code failed;
  // The error_code form does not throw; a place that cannot be examined counts as absent. With the
  // default folder and a program in /usr/bin, the second place is
  // /usr/bin/../libexec/ferrolan/ferrolan, which absolute() later shortens to
  // /usr/libexec/ferrolan/ferrolan.
  if (!fs::exists(beside, failed) && fs::exists(installed, failed)) return installed.string();
  return beside.string();
}

bool isKeyword(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    // Without the cast, bytes of UTF-8 characters beyond ASCII would be negative where char is
    // signed, and a keyword such as "发送" would be refused as control characters.
    if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, const HostEnvironment& environment,
                                    std::string* error) {
  Options options;
  // Kept as typed until the end, where empty means not given. A repeated option replaces the
  // earlier value, while PATHs add up.
  std::string dataDir, settingsFile, pluginPath;
  base::OptionReader reader(arguments);
  while (reader.next()) {
    const std::string& name = reader.word();
    if (!reader.isOption()) {
      options.files.push_back(absolute(name, environment.currentFolder));
      continue;
    }
    // Reading goes on after --help, so a bad argument behind it is still an error.
    if (name == "--help" || name == "-h") {
      if (!reader.noValue(error)) return std::nullopt;
      options.help = true;
      continue;
    }
    // The name is checked before a value is read, so a mistyped option is reported as unknown and
    // not as lacking its value.
    if (name != "--keyword" && name != "--locale" && name != "--data" && name != "--settings" && name != "--plugin") {
      reader.unknown(error);
      return std::nullopt;
    }
    std::string value;
    if (!reader.value(&value, error)) return std::nullopt;
    if (name == "--keyword") {
      if (!isKeyword(value)) {
        *error = "--keyword needs one word without spaces";
        return std::nullopt;
      }
      options.keyword = value;
    } else if (name == "--locale") {
      if (value != "en" && value != "zh") {
        *error = "--locale is en or zh, not \"" + value + "\"";
        return std::nullopt;
      }
      options.locale = value;
    } else {
      // An empty path would look like an option not given, and the default would be used without a
      // word.
      if (value.empty()) {
        *error = name + " needs a path";
        return std::nullopt;
      }
      (name == "--data" ? dataDir : name == "--settings" ? settingsFile : pluginPath) = value;
    }
  }
  // Returns before the defaults, so help works without a home folder. The paths are still empty
  // then, and the caller must test help first.
  if (options.help) return options;

  if (options.locale.empty()) options.locale = defaultLocale(environment.variables);
  if (dataDir.empty()) {
    std::string base = baseFolder(environment, "XDG_DATA_HOME", ".local/share");
    if (!base.empty()) dataDir = (fs::path(base) / "ferrolan").string();
  }
  if (settingsFile.empty()) {
    std::string base = baseFolder(environment, "XDG_CONFIG_HOME", ".config");
    if (!base.empty()) settingsFile = (fs::path(base) / "ferrolan" / "settings.json").string();
  }
  // One missing path is enough: without a home folder, --data alone still ends here unless
  // XDG_CONFIG_HOME gives the settings file its place.
  if (dataDir.empty() || settingsFile.empty()) {
    *error = "no home folder is known: give --data DIR and --settings FILE";
    return std::nullopt;
  }
  // A --plugin path is relative to the current folder, but the default is built from the program's
  // own folder.
  if (pluginPath.empty()) pluginPath = defaultPluginPath(environment.programFolder);
  options.dataDir = absolute(dataDir, environment.currentFolder);
  options.settingsFile = absolute(settingsFile, environment.currentFolder);
  options.pluginPath = absolute(pluginPath, environment.currentFolder);
  // Built from the finished dataDir, so it is absolute as well.
  options.logFile = (fs::path(options.dataDir) / "term.log").string();
  return options;
}

// The text is two raw strings with FERROLAN_PLUGIN_FOLDER between them. Adjacent literals are
// joined, so the help names the folder set by the build; the macro must therefore stay a string
// literal.
std::string helpText() {
  return R"(usage: ferrolan-term [options] [PATH...]

Runs the Ferrolan plug-in in this terminal, as the launcher would: type after the
keyword to send that text, pick a device with Up/Down and press Enter. PATHs are
handed over at start as files chosen for sending.

options:
  --keyword WORD    the keyword shown before what is typed (default: ls)
  --locale en|zh    the language of the plug-in and of this program (default:
                    zh when LC_ALL, else LC_MESSAGES, else LANG begins with
                    "zh"; en otherwise)
  --data DIR        the plug-in's data folder (default: $XDG_DATA_HOME/ferrolan,
                    i.e. ~/.local/share/ferrolan)
  --settings FILE   the settings file, a JSON object (default:
                    $XDG_CONFIG_HOME/ferrolan/settings.json, i.e.
                    ~/.config/ferrolan/settings.json; made with {} when missing)
  --plugin PATH     the plug-in program (default: ferrolan beside ferrolan-term,
                    else )" FERROLAN_PLUGIN_FOLDER R"(/ferrolan from there, as installed)
  --help            this text

keys:
  typing            edits the query; the plug-in answers at once
  Up, Down          choose a row
  Enter, Tab        run the row's Enter or Ctrl+Enter action
  F2 or Ctrl+O      run the click of the notification shown at the bottom
  F3                choose files in a folder: Tab completes the path, Space
                    marks, Enter opens a folder or hands the marked files over
  pasting           keeps the text's line breaks (shown as ↵); a paste of
                    paths of existing files (dropped on the terminal) is
                    offered as files
  Esc               clear the query
  Ctrl+C            quit; while a send or a receive runs it asks first, and a
                    second Ctrl+C within a few seconds quits and cancels it

PATHs that are missing or cannot be read are named on the screen, not offered.
One ferrolan-term runs per data folder (DIR/term.lock holds its process id).
The plug-in's log (its standard error) goes to DIR/term.log in the data folder.
Settings: "networks": "all" receives on networks the system does not call private.
)";
}

}  // namespace ferrolan_term
