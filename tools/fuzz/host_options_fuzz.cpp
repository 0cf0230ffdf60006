// ferrolan-term's command line: the first byte picks one of a few environments (HOME
// set or not, XDG folders absolute or relative, locale variables), the rest are the
// words (cut at NUL bytes). A bad command line gives an error text; a good one gives
// a keyword of one word, the locale en or zh, and every path (data folder, settings
// file, plug-in, log, each handed-over file) absolute and lexically normal, with one
// file for each word that is not an option.
//   cmake --build --preset fuzz --target host_options_fuzz   (then run it on tools/fuzz/corpus/host_options)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "tools/fuzz/fuzz_words.h"

namespace {

using fuzzing::check;

const ferrolan_term::HostEnvironment kEnvironments[] = {
    {{{"HOME", "/home/ana"}, {"LANG", "en_US.UTF-8"}}, "/home/ana/work", "/opt/ferrolan"},
    {{}, "/", "/usr/bin"},
    {{{"HOME", "/home/li"},
      {"XDG_DATA_HOME", "relative/data"},
      {"XDG_CONFIG_HOME", "/etc/xdg/"},
      {"LC_ALL", ""},
      {"LC_MESSAGES", "zh_CN"}},
     "/tmp/a/../b/./c",
     "/srv/./ferrolan/"},
    {{{"HOME", ""}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}}, "/x//y", "/"},
};

// Absolute, with no empty, "." or ".." step and no separator at the end, save "/".
bool normalAbsolute(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  std::size_t at = 1;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(at, end - at);
    if (step.empty() || step == "." || step == "..") return false;
    at = end + 1;
  }
  return true;
}

bool oneWord(const std::string& word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (c <= 0x20) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto& environment = kEnvironments[data[0] % (sizeof kEnvironments / sizeof kEnvironments[0])];
  const std::vector<std::string> words = fuzzing::wordsOf(data + 1, size - 1);
  std::string error;
  const std::optional<ferrolan_term::Options> options = ferrolan_term::parseOptions(words, environment, &error);
  if (!options) {
    check(!error.empty(), "a refused command line says why");
    return 0;
  }
  if (options->help) return 0;
  check(oneWord(options->keyword), "the keyword is one word");
  check(options->locale == "en" || options->locale == "zh", "the locale is en or zh");
  for (const std::string* path : {&options->dataDir, &options->settingsFile, &options->pluginPath})
    check(normalAbsolute(*path), "the data folder, settings file and plug-in are absolute and normal");
  check(options->logFile == (options->dataDir == "/" ? "" : options->dataDir) + "/term.log",
        "the log is term.log in the data folder");
  for (const std::string& file : options->files)
    check(normalAbsolute(file), "a handed-over file is absolute and normal");

  // Each word before "--" that is not an option or its value is a file; every word after it.
  std::size_t arguments = 0;
  bool ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (ended || word.empty() || word[0] != '-' || word == "-") {
      ++arguments;
    } else if (word == "--") {
      ended = true;
    } else if (word != "--help" && word != "-h" && word.find('=') == std::string::npos) {
      ++i;  // an option given its value as the next word
    }
  }
  check(options->files.size() == arguments, "one file for each argument");
  return 0;
}
