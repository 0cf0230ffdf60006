// The words of Win32 and Winsock error numbers, as FormatMessageW gives them in the user's language.
#include <windows.h>

#include <string_view>

#include "cli/system_words.h"
#include "base/text.h"

namespace ferrolan_cli {

std::string systemMessage(unsigned long number) {
  if (number == 0) return std::string();
  wchar_t* words = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(number), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) return std::string();
  std::u16string_view text(reinterpret_cast<const char16_t*>(words), length);
  // The system ends its sentence with a full stop and a line break; ours goes on after it.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' || text.back() == u'.' ||
                           text.back() == u'\u3002'))
    text.remove_suffix(1);
  std::string result = base::toUtf8(text);
  ::LocalFree(words);
  return result;
}

}  // namespace ferrolan_cli
