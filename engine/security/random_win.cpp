// Random bytes from BCryptGenRandom (the system's preferred generator); GUIDs from
// CoCreateGuid, written by StringFromGUID2 in its braced upper-case form.
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>

#include <algorithm>
#include <stdexcept>

#include "engine/security/random.h"
#include "engine/security/status_text.h"
#include "base/text.h"

namespace localsend {

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 30));
    NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + filled), piece,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
      throw std::runtime_error(statusText("BCryptGenRandom", static_cast<unsigned long>(status)));
    filled += piece;
  }
  return bytes;
}

std::string randomHex(std::size_t count) { return base::hexUpper(randomBytes(count)); }

std::string newGuidText() {
  GUID guid{};
  HRESULT made = ::CoCreateGuid(&guid);
  if (FAILED(made)) throw std::runtime_error(statusText("CoCreateGuid", static_cast<unsigned long>(made)));
  wchar_t text[39] = {};
  if (::StringFromGUID2(guid, text, 39) != 39) throw std::runtime_error("StringFromGUID2 gave no GUID");
  // Braces, digits and dashes only: ASCII.
  return std::string(text, text + 38);
}

}  // namespace localsend
