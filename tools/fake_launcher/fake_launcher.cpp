// A stand-in for the launcher Rendalo, for the updater's tests. Tests copy it into a
// program folder as "Rendalo" beside a file "fake_launcher.conf" of key=value lines:
//   name=LABEL            how it calls itself in the record (default "launcher")
//   record=PATH           file that gets one line per step: "LABEL PID WHAT"
//   instance=NAME         its instance mutex (default Local\Rendalo.Instance)
//   ready=NAME            started plainly: make this event (a FIFO) and read it
//   on_ready=exit|stay    what to do once the event is set (default stay)
//   background=up|exit|never   started with "--background" (default up)
//   up_delay_ms=N         wait before the message window shows (default 0)
//   exit_code=N           the code for background=exit (default 0)
//   lifetime_ms=N         it ends by itself after this long (default 60000)
// Like the launcher it holds its instance mutex (a flock on NAME.lock in the runtime
// folder) while it runs, and its message window is the listening socket
// Rendalo.MessageWindow.PID there. Records: started, busy, running, ready, up, exit N.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> config;
std::string label = "launcher";

std::string setting(const std::string& key, const std::string& fallback) {
  auto found = config.find(key);
  return found == config.end() ? fallback : found->second;
}

long number(const std::string& key, long fallback) {
  return std::strtol(setting(key, std::to_string(fallback)).c_str(), nullptr, 10);
}

std::string ownFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string exe(path, static_cast<size_t>(length));
  return exe.substr(0, exe.find_last_of('/'));
}

void readConfig() {
  std::ifstream in(ownFolder() + "/fake_launcher.conf");
  std::string line;
  while (std::getline(in, line)) {
    auto equals = line.find('=');
    if (equals != std::string::npos) config[line.substr(0, equals)] = line.substr(equals + 1);
  }
  label = setting("name", label);
}

void record(const std::string& what) {
  std::string path = setting("record", "");
  if (path.empty()) return;
  std::string line = label + " " + std::to_string(getpid()) + " " + what + "\n";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

std::string runtimePath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder =
      runtime != nullptr && *runtime != '\0' ? std::string(runtime) : "/tmp/rendalo-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  std::string fileName = name;
  for (char& c : fileName)
    if (c == '\\' || c == '/') c = '_';
  return folder + "/" + fileName;
}

[[noreturn]] void finish(int code) {
  record("exit " + std::to_string(code));
  std::exit(code);
}

// Takes the instance mutex, waiting a little for an updater's brief probe to let go.
bool holdInstance() {
  int fd = open(runtimePath(setting("instance", "Local\\Rendalo.Instance") + ".lock").c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  auto giveUp = Clock::now() + std::chrono::seconds(5);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (Clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;  // the descriptor stays open: held until the process ends
}

// Shows the message window: a socket that takes connections until the lifetime ends.
void showWindowUntil(Clock::time_point end) {
  std::string path = runtimePath("Rendalo.MessageWindow." + std::to_string(getpid()));
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) finish(5);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0)
    finish(5);
  record("up");
  while (Clock::now() < end) {
    pollfd watch{listener, POLLIN, 0};
    if (poll(&watch, 1, 100) > 0) {
      int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) close(connection);
    }
  }
  unlink(path.c_str());
  finish(0);
}

// Makes the ready event and reads it until the lifetime ends.
void runPlain(Clock::time_point end) {
  int event = -1;
  std::string ready = setting("ready", "");
  std::string eventPath;
  if (!ready.empty()) {
    eventPath = runtimePath(ready);
    unlink(eventPath.c_str());
    // Opened for reading and writing, so the FIFO never reads as ended between writers.
    if (mkfifo(eventPath.c_str(), 0600) != 0 || (event = open(eventPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0)
      finish(6);
  }
  record("running");
  while (Clock::now() < end) {
    if (event < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    pollfd watch{event, POLLIN, 0};
    char byte = 0;
    if (poll(&watch, 1, 100) > 0 && read(event, &byte, 1) == 1) {
      record("ready");
      if (setting("on_ready", "stay") == "exit") {
        unlink(eventPath.c_str());
        finish(0);
      }
    }
  }
  if (!eventPath.empty()) unlink(eventPath.c_str());
  finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  readConfig();
  bool background = false;
  std::string started = "started";
  for (int i = 1; i < argc; ++i) {
    started += std::string(" ") + argv[i];
    if (std::strcmp(argv[i], "--background") == 0) background = true;
  }
  record(started);
  auto end = Clock::now() + std::chrono::milliseconds(number("lifetime_ms", 60000));

  std::string whenBackground = setting("background", "up");
  if (background && whenBackground == "exit") finish(static_cast<int>(number("exit_code", 0)));
  if (!holdInstance()) {
    record("busy");
    finish(3);
  }
  if (!background) runPlain(end);
  if (whenBackground == "never") {
    record("running");
    std::this_thread::sleep_until(end);
    finish(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(number("up_delay_ms", 0)));
  showWindowUntil(end);
}
