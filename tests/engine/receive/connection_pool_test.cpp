// The connection pool with jobs that hold their worker until the test lets them go:
// its limit, the order of queued jobs, the reuse of waiting workers, the few kept
// waiting after a burst, and stop. Every wait is bounded only against a hang.
#include "engine/receive/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto kHangGuard = 10s;

// Jobs that report their start and then wait until released, each by its number.
class Jobs {
 public:
  std::function<void()> job(int number) {
    return [this, number] {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.push_back(number);
      threads_.insert(std::this_thread::get_id());
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_.count(number) != 0; });
      finished_ += 1;
      changed_.notify_all();
    };
  }
  void release(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_.insert(number);
    changed_.notify_all();
  }
  // True once count jobs have started (within the hang guard).
  bool started(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return started_.size() >= count; });
  }
  bool finished(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return finished_ >= count; });
  }
  std::vector<int> order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  std::size_t threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> started_;
  std::set<std::thread::id> threads_;
  std::set<int> released_;
  int finished_ = 0;
};

// Polls what the pool reports until it holds, within the hang guard.
bool eventually(const std::function<bool()>& holds) {
  auto until = std::chrono::steady_clock::now() + kHangGuard;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ConnectionPool, JobsBeyondTheLimitWaitAndRunInOrderAsWorkersFree) {
  Jobs jobs;
  localsend::ConnectionPool pool(2, 2);
  for (int number = 1; number <= 5; ++number) pool.run(jobs.job(number));
  ASSERT_TRUE(jobs.started(2));
  EXPECT_EQ(pool.workers(), 2u);
  EXPECT_EQ(jobs.order().size(), 2u);  // the other three wait for a worker

  jobs.release(1);
  ASSERT_TRUE(jobs.started(3));
  jobs.release(2);
  ASSERT_TRUE(jobs.started(4));
  jobs.release(3);
  ASSERT_TRUE(jobs.started(5));
  std::vector<int> order = jobs.order();
  EXPECT_EQ(std::vector<int>(order.begin() + 2, order.end()), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(jobs.threads(), 2u);
  EXPECT_EQ(pool.workers(), 2u);
  jobs.release(4);
  jobs.release(5);
  EXPECT_TRUE(jobs.finished(5));
}

TEST(ConnectionPool, OneJobAfterAnotherRunsOnTheWaitingWorker) {
  Jobs jobs;
  localsend::ConnectionPool pool(32, 4);
  for (int number = 1; number <= 20; ++number) {
    jobs.release(number);
    // Given once the previous worker waits again, as a sender's next upload is.
    ASSERT_TRUE(eventually([&] { return pool.waiting() == pool.workers(); }));
    pool.run(jobs.job(number));
    ASSERT_TRUE(jobs.finished(number));
  }
  EXPECT_EQ(jobs.threads(), 1u);
  EXPECT_EQ(pool.workers(), 1u);
}

TEST(ConnectionPool, ABurstLeavesOnlyTheWaitingFewAndTheOthersAreJoined) {
  std::atomic<int> left{0};
  Jobs jobs;
  localsend::ConnectionPool pool(32, 4, [&] { left += 1; });
  for (int number = 1; number <= 32; ++number) pool.run(jobs.job(number));
  ASSERT_TRUE(jobs.started(32));
  EXPECT_EQ(pool.workers(), 32u);
  // A thirty-third waits: the limit holds even with every job blocked.
  pool.run(jobs.job(33));
  EXPECT_EQ(pool.workers(), 32u);
  for (int number = 1; number <= 33; ++number) jobs.release(number);
  ASSERT_TRUE(jobs.finished(33));
  ASSERT_TRUE(eventually([&] { return pool.workers() == 4; }));
  EXPECT_EQ(pool.waiting(), 4u);
  pool.joinLeft();
  EXPECT_EQ(left.load(), 28);
  // The waiting ones still serve.
  jobs.release(34);
  pool.run(jobs.job(34));
  EXPECT_TRUE(jobs.finished(34));
  EXPECT_EQ(pool.workers(), 4u);
}

TEST(ConnectionPool, StopJoinsWaitingWorkersAndLeavesABusyOneToDestruction) {
  std::atomic<int> left{0};
  Jobs jobs;
  {
    localsend::ConnectionPool pool(8, 4, [&] { left += 1; });
    pool.run(jobs.job(1));
    pool.run(jobs.job(2));
    ASSERT_TRUE(jobs.started(2));
    jobs.release(1);
    ASSERT_TRUE(jobs.finished(1));
    ASSERT_TRUE(eventually([&] { return pool.waiting() == 1; }));

    // The wait is over at once: job 2 is still busy, so only the waiting worker goes.
    pool.stop(localsend::steadyNow());
    EXPECT_EQ(left.load(), 1);
    EXPECT_EQ(pool.workers(), 1u);
    jobs.release(2);
  }
  // Destruction joined the busy worker once its job returned.
  EXPECT_TRUE(jobs.finished(2));
  EXPECT_EQ(left.load(), 2);
}

TEST(ConnectionPool, StopWaitsForBusyWorkersUntilItsTime) {
  std::atomic<int> left{0};
  Jobs jobs;
  localsend::ConnectionPool pool(8, 4, [&] { left += 1; });
  pool.run(jobs.job(1));
  ASSERT_TRUE(jobs.started(1));
  std::thread releaser([&] { jobs.release(1); });
  // The job returns well within the time given, and then its worker is joined too.
  pool.stop(localsend::steadyNow() + 10 * localsend::kSecond);
  releaser.join();
  EXPECT_EQ(left.load(), 1);
  EXPECT_EQ(pool.workers(), 0u);
}

}  // namespace
