// Which of the two languages a program's own texts take on this machine, read from
// the locale variables. ferrolan-term (its screen and the plug-in's rows) and
// ferrolan-cli's desktop notices choose by it, so the two never disagree.
#pragma once

#include <string_view>

namespace base {

// Chinese when the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// begins with "zh"; English otherwise (also for "C", "C.UTF-8" and when none is set).
bool chineseMessages(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);

}  // namespace base
