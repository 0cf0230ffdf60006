// Walks the words after a command's name the same way for every command: options
// as "--name VALUE" or "--name=VALUE", flags as "--name", and "--" ending the
// options so that every later word (even "--help" or "-x") is a plain argument.
#pragma once

#include <cstddef>
#include <string>

#include "cli/commands.h"

namespace ferrolan_cli {

class OptionReader {
 public:
  explicit OptionReader(const Arguments& arguments) : arguments_(arguments) {}

  // Moves to the next word; false at the end.
  bool next();
  // The current word is an option ("--name", "--name=VALUE" or "-x" before "--").
  bool isOption() const { return option_; }
  // The option's name without its value ("--pin" for "--pin=1234"), or the argument.
  const std::string& word() const { return word_; }
  // Takes the option's value: the part after "=", or the next word. False with error
  // set ("--pin needs a value") when there is none.
  bool value(std::string* value, std::string* error);
  // False with error set when a flag was given a value ("--json=yes").
  bool noValue(std::string* error) const;

 private:
  const Arguments& arguments_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  bool option_ = false;
  std::string word_;
  bool hasInlineValue_ = false;
  std::string inlineValue_;
};

}  // namespace ferrolan_cli
