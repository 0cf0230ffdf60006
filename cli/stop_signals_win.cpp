// Stop requests come from SetConsoleCtrlHandler (Ctrl+C, Ctrl+Break, the console window closed); standard input is
// watched by its kind. The control handler runs on a thread the system starts for it; it only sets an event that the
// main loop's wait includes. A console's input handle is signalled by every input event (a key let go, a mouse move),
// so a console counts as having input only once a whole line (Enter) waits in it; a pipe has none to wait on and is
// polled with PeekNamedPipe; files and devices are always ready, as on other systems.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "cli/stop_signals.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// How often a pipe, or a console with half a line typed, is looked at again.
constexpr DWORD kInputPollMilliseconds = 20;
constexpr DWORD kMostConsoleEvents = 256;
// Ctrl+Z at the start of a console line ends the input.
constexpr wchar_t kConsoleEnd = 0x1A;

std::atomic<bool> stopRequested{false};
HANDLE stopEvent = nullptr;

BOOL WINAPI onControl(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stopRequested = true;
      ::SetEvent(stopEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      stopRequested = true;
      ::SetEvent(stopEvent);
      // The system ends the process as soon as this returns: wait here so that the
      // main loop can stop its work and leave; its exit ends this thread too.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE standardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

enum class Ready { yes, no, busy };

// A console has a line when an Enter key waits among its events. Events that the line
// editor would pass over anyway (keys let go, mouse, focus) are taken out while they lie
// in front, so that the handle stops being signalled for them.
Ready consoleLineReady(HANDLE console) {
  std::vector<INPUT_RECORD> events(kMostConsoleEvents);
  DWORD count = 0;
  if (!::PeekConsoleInputW(console, events.data(), kMostConsoleEvents, &count)) return Ready::yes;
  const auto typed = [](const INPUT_RECORD& event) {
    return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown && event.Event.KeyEvent.uChar.UnicodeChar != 0;
  };
  for (DWORD index = 0; index < count; ++index) {
    const INPUT_RECORD& event = events[index];
    if (typed(event) && event.Event.KeyEvent.uChar.UnicodeChar == L'\r') return Ready::yes;
  }
  const auto firstTyped = std::find_if(events.begin(), events.begin() + count, typed);
  const DWORD passedOver = static_cast<DWORD>(firstTyped - events.begin());
  if (passedOver > 0) {
    DWORD taken = 0;
    ::ReadConsoleInputW(console, events.data(), passedOver, &taken);
  }
  return passedOver < count ? Ready::busy : Ready::no;
}

// Whether standard input has something to read (or has ended) without waiting.
Ready inputReady(HANDLE input) {
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return Ready::yes;
  if (isConsole(input)) {
    if (::WaitForSingleObject(input, 0) != WAIT_OBJECT_0) return Ready::no;
    return consoleLineReady(input);
  }
  if (::GetFileType(input) != FILE_TYPE_PIPE) return Ready::yes;
  DWORD available = 0;
  if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return Ready::yes;  // ended
  return available > 0 ? Ready::yes : Ready::busy;
}

}  // namespace

void installStopSignals() {
  if (stopEvent == nullptr) stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onControl, TRUE);
}

Wake waitForWake(int milliseconds, bool watchInput) {
  if (stopRequested) return Wake::stop;
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
  const HANDLE input = standardInput();
  for (;;) {
    Ready ready = watchInput ? inputReady(input) : Ready::no;
    if (ready == Ready::yes) return Wake::input;
    const ULONGLONG now = ::GetTickCount64();
    DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (ready == Ready::busy) left = std::min(left, kInputPollMilliseconds);
    // A console's handle is waited on beside the stop; anything else is looked at again.
    HANDLE handles[2];
    DWORD count = 0;
    if (stopEvent != nullptr) handles[count++] = stopEvent;
    const bool waitOnConsole = watchInput && ready == Ready::no && isConsole(input);
    if (waitOnConsole) handles[count++] = input;
    if (count == 0) {
      ::Sleep(left);
    } else {
      ::WaitForMultipleObjects(count, handles, FALSE, left);
    }
    if (stopRequested) return Wake::stop;
    if (::GetTickCount64() >= deadline) {
      if (watchInput && inputReady(input) == Ready::yes) return Wake::input;
      return Wake::timeout;
    }
  }
}

bool readInput(std::string* appendTo) {
  const HANDLE input = standardInput();
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
  if (isConsole(input)) {
    // The console's own characters, whatever its code page.
    wchar_t buffer[4096];
    DWORD got = 0;
    if (!::ReadConsoleW(input, buffer, 4096, &got, nullptr) || got == 0 || buffer[0] == kConsoleEnd) return false;
    appendTo->append(base::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), got)));
    return true;
  }
  char buffer[4096];
  DWORD got = 0;
  if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
  appendTo->append(buffer, got);
  return true;
}

}  // namespace ferrolan_cli
