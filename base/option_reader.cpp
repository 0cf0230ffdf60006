/*
 * Steps through the words with next, which sets the state that the other methods use. Call it
 * before them, and call value at most once for each option, since it may consume the following
 * word.
 */
#include "base/option_reader.h"

namespace base {

bool OptionReader::next() {
  option_ = false;
  hasInlineValue_ = false;
  inlineValue_.clear();
  // Only the first "--" is skipped; a second one is returned as an argument.
  if (forms_.endMarker && next_ < words_.size() && !optionsEnded_ && words_[next_] == "--") {
    optionsEnded_ = true;
    ++next_;
  }
  if (next_ >= words_.size()) return false;
  word_ = words_[next_++];
  // "-" alone is an argument (a file named so), as is everything after "--".
  option_ = !optionsEnded_ && word_.size() > 1 && word_[0] == '-';
  if (option_ && forms_.inlineValues && word_.starts_with("--")) {
    // Splits at the first "=", so "--a=b=c" has the value "b=c".
    std::size_t equals = word_.find('=');
    if (equals != std::string::npos) {
      hasInlineValue_ = true;
      inlineValue_ = word_.substr(equals + 1);
      word_.resize(equals);
    }
  }
  return true;
}

bool OptionReader::value(std::string* value, std::string* error) {
  // "--name=" counts as having a value, the empty one, and the next word stays unread.
  if (hasInlineValue_) {
    *value = inlineValue_;
    return true;
  }
  if (next_ >= words_.size()) {
    if (error) *error = word_ + " needs a value";
    return false;
  }
  *value = words_[next_++];
  return true;
}

bool OptionReader::noValue(std::string* error) const {
  if (!hasInlineValue_) return true;
  *error = word_ + " takes no value";
  return false;
}

bool OptionReader::unknown(std::string* error) const {
  *error = "unknown option \"" + word_ + "\"";
  return false;
}

}  // namespace base
