// The words of errno values, as strerror gives them.
#include <system_error>

#include "cli/system_words.h"

namespace ferrolan_cli {

std::string systemMessage(unsigned long number) {
  // Linux's error numbers all lie far below this; beyond it there are only "Unknown error" texts.
  constexpr unsigned long kHighestErrorNumber = 4095;
  if (number == 0 || number > kHighestErrorNumber) return std::string();
  return std::generic_category().message(static_cast<int>(number));
}

}  // namespace ferrolan_cli
