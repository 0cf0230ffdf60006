// The discovery's job timer: delayed announcements, the scan after a search, the
// end-of-search notice and the expiry rechecks run here, one at a time, in due order.
#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/discovery/discovery.h"
#include "base/log.h"

namespace localsend {
namespace {

constexpr std::int64_t kLongestWaitMs = 86'400'000;

}  // namespace

void Discovery::schedule(SteadyNanos due, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // upper_bound: jobs due at the same time run in the order scheduled.
    jobs_.emplace_hint(jobs_.upper_bound(due), due, std::move(job));
  }
  jobsChanged_.notify_all();
}

void Discovery::runJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      jobsChanged_.wait(lock);
      continue;
    }
    const SteadyNanos now = steadyNow();
    auto first = jobs_.begin();
    if (first->first > now) {
      std::int64_t waitMs = (first->first - now + kMillisecond - 1) / kMillisecond;
      jobsChanged_.wait_for(lock, std::chrono::milliseconds(std::min(waitMs, kLongestWaitMs)));
      continue;
    }
    std::function<void()> job = std::move(first->second);
    jobs_.erase(first);
    lock.unlock();
    base::guardedStep("a discovery job", job);
    lock.lock();
  }
}

}  // namespace localsend
