/*
 * Starts outside programs for the clipboard, for opening targets and for editing. copyToX11 and
 * open go through startDetached, which gives the program its own session and discards its output,
 * while edit spawns on the terminal and waits. A detached program that may outlive its call is
 * kept in children_; until reapChildren runs, those that ended stay as zombies.
 */
#include "host/desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "host/language.h"

extern char** environ;

namespace ferrolan_term {
namespace {

constexpr auto kClipboardToolPatience = std::chrono::seconds(2);

// Gives the first executable match in PATH order, or an empty string. An empty field means the
// current folder, as in a shell: "/usr/bin::/bin" looks in /usr/bin, then ".", then /bin.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

struct Started {
  pid_t pid = -1;
  int inputFd = -1;  // the write end of the program's standard input, when asked for
};

// A program in a session of its own, its output discarded; its standard input is a
// pipe when withInput, else /dev/null. Gives errno on failure, 0 when started.
int startDetached(const std::vector<std::string>& arguments, bool withInput, Started* started) {
  int input[2] = {-1, -1};
  // Close-on-exec keeps the write end out of the program; if it inherited that, it would never see
  // the end of its own input. The dup2 copy on standard input does not carry the flag.
  if (withInput && ::pipe2(input, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (withInput) {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // program.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // The call returns the error number itself rather than setting errno.
  int failed = posix_spawnp(&started->pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (withInput) ::close(input[0]);
  if (failed != 0) {
    if (withInput) ::close(input[1]);
    return failed;
  }
  started->inputFd = withInput ? input[1] : -1;
  return 0;
}

// Polls every 5 ms. An empty result means the program still runs and has yet to be reaped; one
// killed by signal 9 gives 137, and a failed waitpid gives -1.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (reaped < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> splitAtSpaces(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool Desktop::copyToX11(const std::string& text, std::string* error) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    *error = pick(locale_, "没有 X 显示", "no X display");
    return false;
  }
  std::vector<std::string> command;
  if (std::string xclip = findProgram("xclip"); !xclip.empty()) {
    command = {xclip, "-selection", "clipboard", "-in"};
  } else if (std::string xsel = findProgram("xsel"); !xsel.empty()) {
    command = {xsel, "--clipboard", "--input"};
  } else {
    *error = pick(locale_, "xclip 和 xsel 都没有安装", "neither xclip nor xsel is installed");
    return false;
  }
  Started started;
  if (int failed = startDetached(command, true, &started); failed != 0) {
    *error = pick(locale_, "无法启动 ", "cannot start ") + command[0] + ": " + std::strerror(failed);
    return false;
  }
  std::string_view left = text;
  // A write may take only part of the text, so the rest is tried again. After an error left stays
  // non-empty, so a tool that then exits with 0 still counts as failed. The close after the loop
  // is the tool's end of input.
  while (!left.empty()) {
    ssize_t wrote = ::write(started.inputFd, left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
  ::close(started.inputFd);
  // The tool reads the text, leaves a copy of itself to own the selection and exits.
  std::optional<int> code = waitForExit(started.pid, kClipboardToolPatience);
  // Still running after 2 seconds counts as success, and the pid goes to children_ to be reaped
  // later.
  if (!code) {
    children_.push_back(started.pid);
    return true;
  }
  if (*code != 0 || !left.empty()) {
    *error = command[0] + pick(locale_, " 失败了", " failed");
    return false;
  }
  return true;
}

bool Desktop::open(const std::string& target, std::string* error) {
  Started started;
  int failed = startDetached({"xdg-open", target}, false, &started);
  if (failed == ENOENT) {
    *error = pick(locale_, "xdg-open 没有安装（Debian：apt-get install xdg-utils）",
                  "xdg-open is not installed (Debian: apt-get install xdg-utils)");
    return false;
  }
  if (failed != 0) {
    *error = std::string(pick(locale_, "无法启动 xdg-open：", "cannot start xdg-open: ")) + std::strerror(failed);
    return false;
  }
  // True says only that xdg-open started; its exit code is not looked at.
  children_.push_back(started.pid);
  return true;
}

bool Desktop::edit(const std::string& file, std::string* error) {
  std::vector<std::vector<std::string>> candidates;
  const char* editor = std::getenv("EDITOR");
  // Quotes have no meaning here: an EDITOR of "nano -w" gives nano and -w, with the file appended
  // last. A value of spaces alone gives an empty command, skipped below.
  if (editor && *editor) candidates.push_back(splitAtSpaces(editor));
  candidates.push_back({"sensible-editor"});
  candidates.push_back({"vi"});

  // Like system(): the editor owns Ctrl+C and Ctrl+\ while it runs.
  struct sigaction ignore {
  }, oldInterrupt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInterrupt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // The editor would inherit the ignored SIGINT and SIGQUIT, so both go back to their defaults in
  // it alone.
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  bool edited = false;
  *error = pick(locale_, "找不到编辑器：请设置 EDITOR", "no editor found: set EDITOR");
  for (std::vector<std::string>& command : candidates) {
    if (command.empty()) continue;
    command.push_back(file);
    std::vector<char*> argv;
    for (std::string& text : command) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    // Only a missing program leads on to the next candidate; another failure, or an editor that
    // ran, ends the search.
    if (failed == ENOENT) continue;
    if (failed != 0) {
      *error = pick(locale_, "无法启动 ", "cannot start ") + command[0] + ": " + std::strerror(failed);
      break;
    }
    int status = 0;
    // A signal may interrupt the wait; giving up then would return while the editor still uses the
    // terminal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    edited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!edited) *error = command[0] + pick(locale_, " 没有正常结束", " did not end well");
    break;
  }
  posix_spawnattr_destroy(&attributes);
  ::sigaction(SIGINT, &oldInterrupt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return edited;
}

void Desktop::reapChildren() {
  std::vector<int> running;
  for (int pid : children_) {
    int status = 0;
    // 0 means still running. A reaped pid, or one waitpid no longer knows, is dropped, since the
    // system may give the number to another process.
    if (::waitpid(pid, &status, WNOHANG) == 0) running.push_back(pid);
  }
  children_ = std::move(running);
}

}  // namespace ferrolan_term
