/*
 * Looks up three locale variables, a missing one counting as empty, and turns the answer of
 * base::chineseMessages into "zh" or "en".
 */
#include "host/language.h"

#include "base/message_language.h"

namespace ferrolan_term {

std::string defaultLocale(const std::map<std::string, std::string>& variables) {
  const auto value = [&](const char* name) -> std::string_view {
    auto found = variables.find(name);
    return found == variables.end() ? std::string_view() : std::string_view(found->second);
  };
  return base::chineseMessages(value("LC_ALL"), value("LC_MESSAGES"), value("LANG")) ? "zh" : "en";
}

}  // namespace ferrolan_term
