#include "host/language.h"

namespace ferrolan_term {

std::string defaultLocale(const std::map<std::string, std::string>& variables) {
  // POSIX precedence: the first one set decides, even when it names no language we
  // have, so a German or a C locale is not overruled by a Chinese LANG behind it.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto found = variables.find(name);
    if (found == variables.end() || found->second.empty()) continue;
    return found->second.rfind("zh", 0) == 0 ? "zh" : "en";
  }
  return "en";
}

}  // namespace ferrolan_term
