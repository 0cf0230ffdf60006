// The scripted host on Windows: CreateProcessW with anonymous pipes on the child's
// standard streams, inherited by the child alone (an explicit handle list). Anonymous
// pipes cannot be waited on together, so the drain thread reads standard error on a
// helper thread of its own while it reads standard output. A write blocks until the
// child takes the bytes; the child's end of a pipe closing turns it into an error.
// The int fields of the header keep handles as HandleToLong gives them (kernel handles
// fit in 32 bits); the process handle is kept in a table of this file.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <map>

#include "base/wide_win.h"
#include "tools/scripted_host/scripted_host.h"

namespace testing_support {
namespace {

HANDLE handleOf(int fd) { return fd < 0 ? nullptr : LongToHandle(fd); }
int fdOf(HANDLE handle) { return HandleToLong(handle); }

void closeFd(int& fd) {
  if (fd >= 0) ::CloseHandle(handleOf(fd));
  fd = -1;
}

// One argument as the C runtime of the child splits it again: quoted when it holds a
// space, a tab or a quote, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += unit;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

std::wstring upperName(std::wstring_view entry) {
  std::wstring name(entry.substr(0, entry.find(L'=', 1)));
  for (wchar_t& unit : name) unit = static_cast<wchar_t>(std::towupper(unit));
  return name;
}

// The inherited environment with the extra entries put in (names compare without case,
// as Windows compares them), as a block of zero-terminated entries ending in a zero.
std::wstring childEnvironment(const std::vector<std::string>& extra) {
  std::map<std::wstring, std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      entries[upperName(entry)] = entry;
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::string& added : extra) {
    std::wstring entry = base::wide(added);
    entries[upperName(entry)] = entry;
  }
  std::wstring text;
  for (const auto& [name, entry] : entries) text += entry + L'\0';
  return text + L'\0';
}

// A pipe whose end kept by the host is not inherited.
bool makePipe(HANDLE* read, HANDLE* write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(read, write, &inherit, 0)) return false;
  ::SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

std::mutex processesLock;  // guards processes
std::map<const ScriptedHost*, HANDLE> processes;

HANDLE processOf(const ScriptedHost* host) {
  std::lock_guard<std::mutex> hold(processesLock);
  auto found = processes.find(host);
  return found == processes.end() ? nullptr : found->second;
}

}  // namespace

ScriptedHost::ScriptedHost(std::string program, ProgramOptions options) {
  HANDLE input[2] = {}, output[2] = {}, error[2] = {};
  if (!makePipe(&input[0], &input[1], true) || !makePipe(&output[0], &output[1], false) ||
      !makePipe(&error[0], &error[1], false)) {
    startError_ = "CreatePipe: " + std::to_string(::GetLastError());
    for (HANDLE handle : {input[0], input[1], output[0], output[1], error[0], error[1]})
      if (handle != nullptr) ::CloseHandle(handle);
    return;
  }

  // Only the child's three ends are inherited, whatever else this process has open.
  HANDLE inherited[3] = {input[0], output[1], error[1]};
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listMemory(listSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &listSize);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input[0];
  startup.StartupInfo.hStdOutput = output[1];
  startup.StartupInfo.hStdError = error[1];
  startup.lpAttributeList = attributes;

  // The program is named by the command line alone, so ".exe" may be left off.
  std::wstring commandLine = quoted(base::wide(program));
  for (const std::string& argument : options.arguments) commandLine += L" " + quoted(base::wide(argument));
  std::wstring environment = childEnvironment(options.environment);
  PROCESS_INFORMATION child{};
  BOOL made = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(), nullptr,
                               &startup.StartupInfo, &child);
  DWORD failure = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  for (HANDLE childEnd : inherited) ::CloseHandle(childEnd);
  if (!made) {
    startError_ = "CreateProcessW " + program + ": " + std::to_string(failure);
    for (HANDLE handle : {input[1], output[0], error[0]}) ::CloseHandle(handle);
    return;
  }
  ::CloseHandle(child.hThread);
  {
    std::lock_guard<std::mutex> hold(processesLock);
    processes[this] = child.hProcess;
  }
  pid_ = static_cast<int>(child.dwProcessId);
  inputFd_ = fdOf(input[1]);
  outputFd_ = fdOf(output[0]);
  errorFd_ = fdOf(error[0]);
  if (options.outputClosed) {
    closeFd(outputFd_);
    outputEnded_ = true;
  }
  drainer_ = std::thread([this] { drain(); });
}

ScriptedHost::~ScriptedHost() {
  closeInput();
  HANDLE process = processOf(this);
  if (process != nullptr) {
    if (!exitCode_) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, INFINITE);
    }
  }
  // The child is gone, and with it the last writer of both pipes: the readers end.
  if (drainer_.joinable()) drainer_.join();
  for (int* fd : {&outputFd_, &errorFd_}) closeFd(*fd);
  if (process != nullptr) {
    ::CloseHandle(process);
    std::lock_guard<std::mutex> hold(processesLock);
    processes.erase(this);
  }
}

void ScriptedHost::drain() {
  auto readAll = [this](int fd, bool isOutput) {
    char chunk[65536];
    for (;;) {
      DWORD got = 0;
      bool read = ::ReadFile(handleOf(fd), chunk, sizeof chunk, &got, nullptr) != 0;
      std::lock_guard<std::mutex> hold(mutex_);
      if (!read) {
        (isOutput ? outputEnded_ : errorEnded_) = true;
        arrived_.notify_all();
        return;
      }
      (isOutput ? output_ : error_).append(chunk, got);
      arrived_.notify_all();
    }
  };
  std::thread errors([&] { readAll(errorFd_, false); });
  bool outputOpen;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    outputOpen = !outputEnded_;
  }
  if (outputOpen) readAll(outputFd_, true);
  errors.join();
}

bool ScriptedHost::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (inputFd_ < 0) return false;
    DWORD wrote = 0;
    if (!::WriteFile(handleOf(inputFd_), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

void ScriptedHost::closeInput() { closeFd(inputFd_); }

std::optional<std::string> ScriptedHost::readLine(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  std::size_t feed = std::string::npos;
  arrived_.wait_for(hold, timeout, [&] {
    feed = output_.find('\n');
    return feed != std::string::npos || outputEnded_;
  });
  if (feed == std::string::npos) return std::nullopt;
  std::string line = output_.substr(0, feed);
  output_.erase(0, feed + 1);
  return line;
}

std::string ScriptedHost::pendingOutput() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return output_;
}

std::string ScriptedHost::standardError() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return error_;
}

bool ScriptedHost::waitForStandardError(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  return arrived_.wait_for(hold, timeout, [&] { return error_.find(text) != std::string::npos; });
}

std::string ScriptedHost::finalStandardError(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  arrived_.wait_for(hold, timeout, [&] { return errorEnded_; });
  return error_;
}

std::optional<int> ScriptedHost::waitExit(std::chrono::milliseconds timeout) {
  HANDLE process = processOf(this);
  if (exitCode_ || process == nullptr) return exitCode_;
  if (::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return std::nullopt;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

}  // namespace testing_support
