// The stop signals are blocked in every thread and let through only inside ppoll,
// so a SIGINT or SIGTERM always ends the main loop's wait and never a system call
// of an engine thread.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/stop_signals.h"

namespace ferrolan_cli {
namespace {

std::atomic<bool> stopRequested{false};

void onStopSignal(int) { stopRequested = true; }

}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

Wake waitForWake(int milliseconds, bool watchInput) {
  if (stopRequested) return Wake::stop;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  sigset_t open;
  sigemptyset(&open);
  int ready = ::ppoll(&input, watchInput ? 1 : 0, &wait, &open);
  if (stopRequested) return Wake::stop;
  if (ready > 0 && input.revents != 0) return Wake::input;
  return Wake::timeout;
}

bool readInput(std::string* appendTo) {
  char buffer[4096];
  ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got <= 0) return false;
  appendTo->append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace ferrolan_cli
