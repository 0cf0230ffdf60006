// What the option and argument targets share: the input cut into command-line words
// at NUL bytes (a NUL never reaches a program inside a word), and a check that
// prints what broke before it stops the run, so the crash report says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

inline std::vector<std::string> wordsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) words.push_back(word);
  return words;
}

inline void check(bool holds, const char* why) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n", why);
  std::abort();
}

}  // namespace fuzzing
