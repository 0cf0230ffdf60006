// The language of ferrolan-term's own texts (the keys line, the questions, the faults
// it names) and the locale it hands the plug-in, so that both speak the same one.
// Every text of the host is written in both languages beside each other through pick().
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ferrolan_term {

// "zh" when the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// begins with "zh"; "en" otherwise (also for "C", "C.UTF-8" and when none is set).
std::string defaultLocale(const std::map<std::string, std::string>& variables);

// The text for the locale the host runs in ("en" or "zh", as the options give it).
inline const char* pick(std::string_view locale, const char* zh, const char* en) { return locale == "zh" ? zh : en; }

}  // namespace ferrolan_term
