// Slow facts for the rows (clipboard, summary of chosen files, a receive-view check)
// computed on a worker thread of their own. Recent results are cached by a text key;
// a caller waits for a fresh result only briefly, and when a result arrives later and
// differs from what was shown, onDone asks the launcher to refresh so the rows catch up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/log.h"

namespace localsend {

// T must be copyable and comparable with ==. One job runs at a time; jobs for other
// keys that arrive meanwhile replace each other in one pending slot, so only the latest
// runs next. onDone runs on the worker with the lock held: it must not call back into
// this object (sending a notification is fine), and so it never runs once stop() has
// returned.
template <typename T>
class Background {
 public:
  using Clock = std::chrono::steady_clock;
  // Gives nothing on failure. A work function that throws anyway counts as giving
  // nothing; the exception is logged and the worker goes on.
  using Work = std::function<std::optional<T>()>;

  // Holds at most this many results; a new key beyond it empties the cache first.
  static constexpr std::size_t kCacheLimit = 8;

  struct State {
    struct Entry {
      Clock::time_point time;
      T value;
    };
    struct Job {
      std::string key;
      Work work;
    };

    std::mutex lock;
    std::condition_variable wakeWorker;
    std::condition_variable resultReady;
    std::map<std::string, Entry> cache;
    std::optional<Job> pending;
    std::string running;  // empty while the worker is idle
    std::string waiting;  // the key a reader waits for, empty when none
    std::function<void()> onDone;
    bool started = false;
    bool stopping = false;  // set once by stop(), never cleared
  };

  explicit Background(std::function<void()> onDone) : state_(std::make_shared<State>()) {
    state_->onDone = std::move(onDone);
  }
  // The worker may still be finishing a work call; it keeps the state alive and ends
  // on its own without calling onDone.
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // A value for key: a cached one younger than maxAge; else an older cached one at
  // once while work runs again; else the new result when it comes within wait.
  // Gives nothing when none of these is there. work is kept only when a job is queued.
  // Throws std::system_error when the worker thread cannot be started (a later call
  // tries again).
  std::optional<T> get(const std::string& key, Work work, std::chrono::nanoseconds maxAge,
                       std::chrono::milliseconds wait) {
    State& state = *state_;
    // Declared before the lock so that a dropped job's work is destroyed outside it.
    std::optional<typename State::Job> dropped;
    std::unique_lock<std::mutex> guard(state.lock);
    std::optional<T> stale;
    if (auto found = state.cache.find(key); found != state.cache.end()) {
      if (Clock::now() - found->second.time < maxAge) return found->second.value;
      stale = found->second.value;
    }
    if (state.stopping) return stale;
    if (state.running != key) {
      // A job for the same key keeps its own work; one for another key is dropped.
      if (!state.pending || state.pending->key != key) {
        dropped = std::exchange(state.pending, typename State::Job{key, std::move(work)});
      }
      if (!state.started) {
        std::thread(&Background::workerLoop, state_).detach();
        state.started = true;
      }
      state.wakeWorker.notify_all();
    }
    if (stale) return stale;
    if (!state.running.empty() && state.running != key) return std::nullopt;

    state.waiting = key;
    state.resultReady.wait_until(guard, Clock::now() + wait, [&] {
      return state.stopping || state.cache.count(key) != 0 || (state.running.empty() && !state.pending);
    });
    state.waiting.clear();
    if (auto found = state.cache.find(key); found != state.cache.end()) return found->second.value;
    return std::nullopt;
  }

  // No new jobs; the pending one is dropped and everybody waiting is woken. A work call
  // already running finishes and its result is cached, but onDone is not called again.
  void stop() {
    std::optional<typename State::Job> dropped;
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->stopping = true;
    dropped = std::exchange(state_->pending, std::nullopt);
    state_->wakeWorker.notify_all();
    state_->resultReady.notify_all();
  }

 private:
  static constexpr const char* kStepName = "a background task";

  static void workerLoop(std::shared_ptr<State> owned) {
    State& state = *owned;
    std::unique_lock<std::mutex> guard(state.lock);
    while (!state.stopping) {
      if (!state.pending) {
        state.wakeWorker.wait(guard);
        continue;
      }
      typename State::Job job = std::move(*state.pending);
      state.pending.reset();
      state.running = job.key;
      guard.unlock();
      std::optional<T> result = runWork(std::move(job.work));
      guard.lock();
      state.running.clear();
      if (!result) {
        state.resultReady.notify_all();
        continue;
      }
      const auto found = state.cache.find(job.key);
      const bool changed = found == state.cache.end() || !(found->second.value == *result);
      if (found == state.cache.end() && state.cache.size() >= kCacheLimit) state.cache.clear();
      state.cache.insert_or_assign(job.key, typename State::Entry{Clock::now(), std::move(*result)});
      state.resultReady.notify_all();
      // A reader waiting for exactly this key shows the value itself: no refresh for it.
      if (changed && !state.stopping && state.waiting != job.key && state.onDone) {
        base::guardedStep(kStepName, state.onDone);
      }
    }
  }

  // Runs outside the lock; the work callable (and what it holds) is released here too.
  static std::optional<T> runWork(Work work) {
    try {
      return work ? work() : std::nullopt;
    } catch (const std::exception& error) {
      base::logStopped(kStepName, error.what());
    } catch (...) {
      base::logStopped(kStepName, nullptr);
    }
    return std::nullopt;
  }

  std::shared_ptr<State> state_;
};

}  // namespace localsend
