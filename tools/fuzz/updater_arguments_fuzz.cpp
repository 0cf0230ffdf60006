// The updater's command line: the input's words (cut at NUL bytes) through
// parseArguments and the process id through parseProcessId. Whatever is read holds to
// the rules: every switch begins with "--" and is no mode word, the folder switches
// end in no separator (save the shortest roots), every value was one of the words,
// and the arguments written back as a command line (the mode word, then each switch
// and its value) read back to the same record. A process id is the value of its
// leading digits, the largest 32-bit one when they are more.
//   cmake --build --preset fuzz --target updater_arguments_fuzz   (then run it on tools/fuzz/corpus/updater_arguments)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_words.h"
#include "updater/arguments.h"
#include "updater/updater_run.h"

namespace {

using fuzzing::check;

std::vector<std::string> written(const ostrival::Arguments& arguments) {
  std::vector<std::string> words;
  if (arguments.mode == ostrival::Mode::portable) words.push_back("--portable");
  if (arguments.mode == ostrival::Mode::watchSetup) words.push_back("--watch-setup");
  for (const auto& [name, value] : arguments.switches) {
    words.push_back(name);
    words.push_back(value);
  }
  return words;
}

// The leading digits' value, held at the largest 32-bit id.
ostrival::ProcessId leadingDigits(const std::string& text) {
  constexpr ostrival::ProcessId kLargest = 4294967295;
  ostrival::ProcessId value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min(kLargest, value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = fuzzing::wordsOf(data, size);
  const ostrival::Arguments parsed = ostrival::parseArguments(words);

  for (const auto& [name, value] : parsed.switches) {
    check(name.starts_with("--") && name != "--portable" && name != "--watch-setup",
          "a switch begins with \"--\" and is no mode word");
    check(parsed.value(name) == value, "a switch's value is what value() gives");
    const bool folder = name == "--app" || name == "--stage" || name == "--backup";
    if (folder) {
      check(value.size() <= 2 || (value.back() != '/' && value.back() != '\\'), "a folder ends in no separator");
      check(ostrival::removeTrailingSeparators(value) == value, "a folder's separators are all removed");
    } else {
      check(std::find(words.begin(), words.end(), value) != words.end(), "a value is one of the words");
    }
  }
  // No word holds a NUL, so this switch is never given.
  check(parsed.value(std::string("--\0absent", 9)).empty(), "a switch not given has no value");
  const bool modeWord = std::find(words.begin(), words.end(), "--portable") != words.end() ||
                        std::find(words.begin(), words.end(), "--watch-setup") != words.end();
  if (!modeWord) check(parsed.mode == ostrival::Mode::none, "no mode without a mode word");

  const ostrival::Arguments again = ostrival::parseArguments(written(parsed));
  check(again.mode == parsed.mode && again.switches == parsed.switches, "the arguments written back read the same");

  const std::string pidText = parsed.value("--pid");
  check(ostrival::parseProcessId(pidText) == leadingDigits(pidText), "a process id is its leading digits");
  return 0;
}
