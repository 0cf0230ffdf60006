#include "base/message_language.h"

namespace base {

bool chineseMessages(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
  // POSIX precedence: the first one set decides, even when it names no language we
  // have, so a German or a C locale is not overruled by a Chinese LANG behind it.
  for (std::string_view value : {lcAll, lcMessages, lang}) {
    if (!value.empty()) return value.starts_with("zh");
  }
  return false;
}

}  // namespace base
