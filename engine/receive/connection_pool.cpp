#include "engine/receive/connection_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace localsend {

ConnectionPool::ConnectionPool(std::size_t limit, std::size_t idleKept, std::function<void()> leaving)
    : limit_(limit), idleKept_(idleKept), leaving_(std::move(leaving)) {}

ConnectionPool::~ConnectionPool() {
  std::vector<std::thread> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.notify_all();
    for (auto& [id, worker] : workers_) all.push_back(std::move(worker.thread));
    workers_.clear();
    left_.clear();
  }
  // A busy worker still drains the queue before it sees that no one waits for it.
  for (std::thread& thread : all) thread.join();
}

void ConnectionPool::run(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  // Waiting workers woken earlier but not yet running still count as waiting: each
  // takes a job once it runs, so one waiting worker per queued job is enough.
  if (queue_.size() <= waiting_) {
    jobs_.notify_one();
    return;
  }
  if (workers_.size() - left_.size() >= limit_) return;  // the first worker that frees takes it
  std::uint64_t id = nextId_++;
  // The place comes first: once the thread runs, it looks itself up.
  Worker& worker = workers_[id];
  try {
    worker.thread = std::thread([this, id] { work(id); });
  } catch (...) {
    workers_.erase(id);
    // A busy worker takes the job once it frees; without one, no one ever would.
    if (workers_.size() > left_.size()) return;
    queue_.pop_back();
    throw;
  }
}

void ConnectionPool::work(std::uint64_t id) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Stop and destruction may take this worker's place while it waits or works.
  auto setBusy = [&](bool busy) {
    auto found = workers_.find(id);
    if (found != workers_.end()) found->second.busy = busy;
  };
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      setBusy(true);
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes outside the lock
      lock.lock();
      continue;
    }
    setBusy(false);
    changed_.notify_all();
    if (stopping_ || waiting_ >= idleKept_) break;
    ++waiting_;
    jobs_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    --waiting_;
  }
  if (workers_.count(id) != 0) left_.push_back(id);
  lock.unlock();
  if (leaving_) leaving_();
}

std::vector<std::thread> ConnectionPool::takeLeftLocked() {
  std::vector<std::thread> taken;
  for (std::uint64_t id : left_) {
    auto found = workers_.find(id);
    if (found == workers_.end()) continue;
    taken.push_back(std::move(found->second.thread));
    workers_.erase(found);
  }
  left_.clear();
  return taken;
}

void ConnectionPool::joinLeft() {
  std::vector<std::thread> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = takeLeftLocked();
  }
  // Each has passed its loop; the join waits for no more than its return.
  for (std::thread& thread : left) thread.join();
}

void ConnectionPool::stop(SteadyNanos until) {
  std::vector<std::thread> idle;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.notify_all();
    auto noneBusy = [&] {
      return std::none_of(workers_.begin(), workers_.end(), [](const auto& entry) { return entry.second.busy; });
    };
    changed_.wait_for(lock, std::chrono::nanoseconds(std::max<SteadyNanos>(until - steadyNow(), 0)), noneBusy);
    // Waiting workers end at once now; the ones that left have ended already.
    for (auto found = workers_.begin(); found != workers_.end();) {
      if (found->second.busy) {
        ++found;
        continue;
      }
      idle.push_back(std::move(found->second.thread));
      found = workers_.erase(found);
    }
    std::erase_if(left_, [&](std::uint64_t id) { return workers_.count(id) == 0; });
  }
  for (std::thread& thread : idle) thread.join();
}

std::size_t ConnectionPool::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workers_.size() - left_.size();
}

std::size_t ConnectionPool::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

}  // namespace localsend
