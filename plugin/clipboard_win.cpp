// The Windows clipboard: its sequence number, the files of CF_HDROP, else the text of CF_UNICODETEXT.
// The clipboard is opened for as short a time as the copy takes and always closed
// again; a program that holds it open for longer than a few tries gets its way, and
// this reading gives nothing rather than waiting.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/clipboard.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr int kOpenAttempts = 5;
constexpr DWORD kOpenRetryMilliseconds = 10;
// A text in memory larger than this is cut to kCutClipTextUnits units.
constexpr SIZE_T kLongTextMemoryBytes = 1048577;
constexpr UINT kAskFileCount = 0xFFFFFFFF;

bool openClipboard() {
  for (int attempt = 1;; ++attempt) {
    if (::OpenClipboard(nullptr)) return true;
    if (attempt == kOpenAttempts) return false;
    ::Sleep(kOpenRetryMilliseconds);
  }
}

// Closes the clipboard however the reading ends.
struct OpenedClipboard {
  ~OpenedClipboard() { ::CloseClipboard(); }
};

std::vector<std::u16string> filesOnClipboard() {
  std::vector<std::u16string> files;
  HDROP drop = static_cast<HDROP>(::GetClipboardData(CF_HDROP));
  if (drop == nullptr) return files;
  const UINT count = std::min<UINT>(::DragQueryFileW(drop, kAskFileCount, nullptr, 0), kMostClipFiles);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
    std::u16string name(length + 1, u'\0');
    const UINT copied = ::DragQueryFileW(drop, index, reinterpret_cast<wchar_t*>(name.data()), length + 1);
    name.resize(std::min(copied, length));
    if (!name.empty()) files.push_back(std::move(name));
  }
  return files;
}

// The text up to its first NUL, but never past the memory's end, and cut when long.
std::string textOnClipboard() {
  HGLOBAL memory = static_cast<HGLOBAL>(::GetClipboardData(CF_UNICODETEXT));
  if (memory == nullptr) return {};
  const SIZE_T bytes = ::GlobalSize(memory);
  const void* locked = ::GlobalLock(memory);
  if (locked == nullptr) return {};
  const std::size_t whole = bytes / sizeof(char16_t);
  const bool cut = bytes > kLongTextMemoryBytes && whole > kCutClipTextUnits;
  std::u16string_view units(static_cast<const char16_t*>(locked), cut ? kCutClipTextUnits : whole);
  const std::size_t end = units.find(u'\0');
  if (end != std::u16string_view::npos) {
    units = units.substr(0, end);
  } else if (cut && base::isHighSurrogate(units.back())) {
    units.remove_suffix(1);  // a cut never leaves half a character
  }
  std::string text = base::toUtf8(units);
  ::GlobalUnlock(memory);
  return text;
}

}  // namespace

std::uint32_t clipboardSequence() { return ::GetClipboardSequenceNumber(); }

std::optional<Clip> readClipboard(std::uint32_t sequence) {
  // The clipboard is the thread's while it is open: reads take turns.
  static std::mutex reading;
  std::lock_guard<std::mutex> guard(reading);
  if (!openClipboard()) return std::nullopt;
  OpenedClipboard opened;
  Clip clip;
  clip.sequence = sequence;
  clip.files = filesOnClipboard();
  if (clip.files.empty()) clip.text = textOnClipboard();
  clip.valid = true;
  return clip;
}

}  // namespace localsend
