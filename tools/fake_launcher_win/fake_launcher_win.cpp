// A stand-in for the launcher Rendalo on Windows, for the updater's tests. Tests copy
// it into a program folder as "Rendalo.exe" beside a file "fake_launcher.conf" of
// key=value lines, the same keys as the Linux fake launcher:
//   name=LABEL            how it calls itself in the record (default "launcher")
//   record=PATH           file that gets one line per step: "LABEL PID WHAT"
//   instance=NAME         its instance mutex (default Local\Rendalo.Instance)
//   ready=NAME            started plainly: create this event and wait for it
//   on_ready=exit|stay    what to do once the event is set (default stay)
//   background=up|exit|never   started with "--background" (default up)
//   up_delay_ms=N         wait before the message window shows (default 0)
//   exit_code=N           the code for background=exit (default 0)
//   lifetime_ms=N         it ends by itself after this long (default 60000)
// Like the launcher it keeps its instance mutex (CreateMutexW) while it runs, creates
// the ready event (CreateEventW) and, started with "--background", shows a top-level
// window of class "Rendalo.MessageWindow" and runs its message loop.
// Records: started, busy, running, ready, up, exit N.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, std::string> config;
std::string label = "launcher";

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::string setting(const std::string& key, const std::string& fallback) {
  auto found = config.find(key);
  return found == config.end() ? fallback : found->second;
}

long number(const std::string& key, long fallback) {
  return std::strtol(setting(key, std::to_string(fallback)).c_str(), nullptr, 10);
}

std::wstring ownFolder() {
  wchar_t path[32768];
  DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
  std::wstring exe(path, length);
  std::size_t slash = exe.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : exe.substr(0, slash);
}

std::string readWholeFile(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  ::CloseHandle(file);
  return content;
}

void readConfig() {
  std::string text = readWholeFile(ownFolder() + L"\\fake_launcher.conf");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto equals = line.find('=');
    if (equals != std::string::npos) config[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  label = setting("name", label);
}

// One line appended in one write, so launchers running side by side never mix lines.
void record(const std::string& what) {
  std::string path = setting("record", "");
  if (path.empty()) return;
  std::string line = label + " " + std::to_string(::GetCurrentProcessId()) + " " + what + "\n";
  HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

[[noreturn]] void finish(int code) {
  record("exit " + std::to_string(code));
  ::ExitProcess(static_cast<UINT>(code));
}

// The arguments after the program name, from the command line as Windows keeps it.
std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(argv[i]));
  ::LocalFree(argv);
  return args;
}

// Takes the instance mutex as the single instance it is, waiting a little for an
// updater's brief look at it to let go. Its handle stays open until the process ends.
bool holdInstance() {
  std::wstring name = wide(setting("instance", "Local\\Rendalo.Instance"));
  ULONGLONG giveUp = ::GetTickCount64() + 5000;
  for (;;) {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (mutex != nullptr) ::CloseHandle(mutex);
    if (::GetTickCount64() >= giveUp) return false;
    ::Sleep(20);
  }
}

DWORD millisecondsUntil(ULONGLONG end) {
  ULONGLONG now = ::GetTickCount64();
  return now >= end ? 0 : static_cast<DWORD>(end - now);
}

// Shows the message window and runs its message loop until the lifetime ends.
[[noreturn]] void showWindowUntil(ULONGLONG end) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"Rendalo.MessageWindow";
  if (::RegisterClassExW(&windowClass) == 0) finish(5);
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Rendalo", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
  if (window == nullptr) finish(5);
  record("up");
  for (DWORD left; (left = millisecondsUntil(end)) > 0;) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  ::DestroyWindow(window);
  finish(0);
}

// Creates the ready event and waits for it until the lifetime ends.
[[noreturn]] void runPlain(ULONGLONG end) {
  HANDLE event = nullptr;
  std::string ready = setting("ready", "");
  if (!ready.empty() && (event = ::CreateEventW(nullptr, FALSE, FALSE, wide(ready).c_str())) == nullptr) finish(6);
  record("running");
  for (DWORD left; (left = millisecondsUntil(end)) > 0;) {
    if (event == nullptr) {
      ::Sleep(left);
      continue;
    }
    if (::WaitForSingleObject(event, left) == WAIT_OBJECT_0) {
      record("ready");
      if (setting("on_ready", "stay") == "exit") finish(0);
    }
  }
  finish(0);
}

}  // namespace

int main() {
  readConfig();
  bool background = false;
  std::string started = "started";
  for (const std::string& arg : arguments()) {
    started += " " + arg;
    if (arg == "--background") background = true;
  }
  record(started);
  ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(number("lifetime_ms", 60000));

  std::string whenBackground = setting("background", "up");
  if (background && whenBackground == "exit") finish(static_cast<int>(number("exit_code", 0)));
  if (!holdInstance()) {
    record("busy");
    finish(3);
  }
  if (!background) runPlain(end);
  if (whenBackground == "never") {
    record("running");
    ::Sleep(millisecondsUntil(end));
    finish(0);
  }
  ::Sleep(static_cast<DWORD>(number("up_delay_ms", 0)));
  showWindowUntil(end);
}
