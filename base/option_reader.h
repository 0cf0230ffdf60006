// Walks a program's words the same way for every command line of the project: options
// as "--name VALUE" or "--name=VALUE", flags as "--name", and "--" ending the options so
// that every later word (even "--help" or "-x") is a plain argument. Each mistake has
// one wording, whichever program reads the words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace base {

// Which forms a command line knows. A program whose caller writes only "--name VALUE"
// (the updater, started by the launcher) turns the other forms off, so "--name=x" and
// "--" are option words like any other there.
struct OptionForms {
  bool inlineValues = true;  // "--name=VALUE"
  bool endMarker = true;     // "--" ends the options
};

class OptionReader {
 public:
  explicit OptionReader(const std::vector<std::string>& words, OptionForms forms = {}) : words_(words), forms_(forms) {}

  // Moves to the next word; false at the end.
  bool next();
  // The current word is an option ("--name", "--name=VALUE" or "-x" before "--").
  bool isOption() const { return option_; }
  // The option's name without its value ("--pin" for "--pin=1234"), or the argument.
  const std::string& word() const { return word_; }
  // Takes the option's value: the part after "=", or the next word, which may itself
  // begin with "-" (a PIN, a text). False when there is none, with error (when not
  // null) set to "--pin needs a value".
  bool value(std::string* value, std::string* error);
  // False with error set to "--json takes no value" when a flag was given one.
  bool noValue(std::string* error) const;
  // Always false, with error set to "unknown option "--colour"" for the current word.
  bool unknown(std::string* error) const;

 private:
  const std::vector<std::string>& words_;
  OptionForms forms_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  bool option_ = false;
  std::string word_;
  bool hasInlineValue_ = false;
  std::string inlineValue_;
};

}  // namespace base
