// The launcher's end of the JSON-RPC link: requests and notifications written as one
// line each to the plug-in, and what comes back (answers, errors, notifications, the
// end of the plug-in) queued in arrival order for the host's main loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/line_buffer.h"
#include "host/plugin_process.h"
#include "base/json.h"

namespace ferrolan_term {

struct Incoming {
  enum class Kind { answer, failure, notification, problem, ended };
  Kind kind = Kind::problem;
  std::int64_t id = 0;  // answer, failure: the request's id
  std::string method;   // notification
  base::Json body;      // answer: "result"; notification: "params"
  std::string text;     // failure: the error's message; problem, ended: what happened
};

// One thread writes and takes; the plug-in's reader thread queues.
class Link {
 public:
  static constexpr std::size_t kMostLineBytes = 16u << 20;
  // Beyond this many waiting messages new notifications are dropped; answers and the
  // end are always kept.
  static constexpr std::size_t kMostQueued = 1000;

  Link() = default;
  ~Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool start(const PluginCommand& command, std::string* error);
  // The request's id (from 1 up); 0 when the plug-in no longer reads.
  std::int64_t request(const std::string& method, base::Json params);
  bool notify(const std::string& method, base::Json params);

  std::vector<Incoming> take();
  // True when something waits to be taken.
  bool waitForIncoming(std::chrono::milliseconds patience);

  // "shutdown", then its answer awaited (or the end), the input closed, the end
  // awaited and the plug-in killed when it is still there; gives how it ended.
  std::string stop(std::chrono::milliseconds answerPatience, std::chrono::milliseconds endPatience);

 private:
  bool send(base::Json message);
  void received(std::string_view bytes);
  void queue(Incoming message);
  void handleLine(const std::string& line);
  void outputEnded();

  std::string locale_ = "en";  // of the problems told; set before the reader starts
  std::int64_t nextId_ = 1;
  LineBuffer lines_{kMostLineBytes};  // the reader thread's alone

  mutable std::mutex queueLock_;  // guards queue_
  std::condition_variable queued_;
  std::deque<Incoming> queue_;

  // Last: destroyed first, so the reader thread has ended before the queue goes.
  PluginProcess process_;
};

}  // namespace ferrolan_term
