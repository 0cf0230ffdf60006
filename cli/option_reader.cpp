#include "cli/option_reader.h"

namespace ferrolan_cli {

bool OptionReader::next() {
  option_ = false;
  hasInlineValue_ = false;
  inlineValue_.clear();
  if (next_ < arguments_.size() && !optionsEnded_ && arguments_[next_] == "--") {
    optionsEnded_ = true;
    ++next_;
  }
  if (next_ >= arguments_.size()) return false;
  word_ = arguments_[next_++];
  // "-" alone is an argument (a file named so), as is everything after "--".
  option_ = !optionsEnded_ && word_.size() > 1 && word_[0] == '-';
  if (option_ && word_.starts_with("--")) {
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
  if (hasInlineValue_) {
    *value = inlineValue_;
    return true;
  }
  // A value may itself begin with "-" (a PIN, a text); only the end of the words is missing.
  if (next_ >= arguments_.size()) {
    *error = word_ + " needs a value";
    return false;
  }
  *value = arguments_[next_++];
  return true;
}

bool OptionReader::noValue(std::string* error) const {
  if (!hasInlineValue_) return true;
  *error = word_ + " takes no value";
  return false;
}

}  // namespace ferrolan_cli
