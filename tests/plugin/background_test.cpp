// Background<T>: the cache, the one pending slot, waiting readers, onDone and stop.
// Work functions are held at gates the test opens, so no case depends on timing;
// time-outs below only guard against a hang.
#include "plugin/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using localsend::Background;

constexpr auto kForever = std::chrono::nanoseconds::max();
constexpr auto kGuard = 10s;  // a bound for a hang, never a measure of speed
constexpr auto kLongWait = std::chrono::milliseconds(10000);

// A work function's door: the work says when it has started and then waits until the
// test opens the gate.
class Gate {
 public:
  // Touches the gate only before the test may go on, so the test may end (and the
  // gate go) while the work still finishes.
  void enter() {
    std::shared_future<void> opened = opened_;
    entered_.set_value();
    opened.wait();
  }
  bool waitEntered() { return enteredFuture_.wait_for(kGuard) == std::future_status::ready; }
  void open() { open_.set_value(); }

 private:
  std::promise<void> entered_;
  std::future<void> enteredFuture_ = entered_.get_future();
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

// Counts onDone calls and the keys whose work ran, in order.
class BackgroundTest : public testing::Test {
 protected:
  Background<int> background{[this] {
    std::lock_guard<std::mutex> guard(lock_);
    ++doneCount_;
    doneChanged_.notify_all();
  }};

  Background<int>::Work gives(const std::string& key, int value) {
    return [this, key, value]() -> std::optional<int> {
      ran(key);
      return value;
    };
  }
  Background<int>::Work gated(const std::string& key, Gate& gate, std::optional<int> value) {
    return [this, key, &gate, value] {
      ran(key);
      gate.enter();
      return value;
    };
  }
  Background<int>::Work mustNotRun() {
    return []() -> std::optional<int> {
      ADD_FAILURE() << "work ran";
      return 0;
    };
  }

  void ran(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    ranKeys_.push_back(key);
  }
  std::vector<std::string> ranKeys() {
    std::lock_guard<std::mutex> guard(lock_);
    return ranKeys_;
  }
  int doneCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return doneCount_;
  }
  bool waitDoneCount(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return doneChanged_.wait_for(guard, kGuard, [&] { return doneCount_ >= count; });
  }
  // Waits until the worker is idle, every earlier job and its onDone decision done, by
  // running one more job that gives nothing (so it caches nothing and calls no onDone).
  // A job still pending would be replaced by it: call it once the jobs of interest ran.
  void drain() {
    const std::string key = "drain" + std::to_string(++drains_);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    // While another key runs, get gives nothing at once and the drain job stays pending;
    // once the drain job has run, get waits until no work runs and none is pending.
    do {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never got to " << key;
      const auto result = background.get(
          key,
          [ran]() -> std::optional<int> {
            ran->store(true);
            return std::nullopt;
          },
          kForever, kLongWait);
      ASSERT_EQ(result, std::nullopt);
      std::this_thread::yield();
    } while (!ran->load());
  }

 private:
  std::mutex lock_;
  std::condition_variable doneChanged_;
  int doneCount_ = 0;
  std::vector<std::string> ranKeys_;
  int drains_ = 0;
};

TEST_F(BackgroundTest, FreshResultWithinTheWaitIsGivenWithoutRefresh) {
  EXPECT_EQ(background.get("a", gives("a", 7), kForever, kLongWait), 7);
  drain();
  EXPECT_EQ(doneCount(), 0);
}

TEST_F(BackgroundTest, ResultAfterTheWaitIsCachedAndRefreshesOnce) {
  Gate gate;
  EXPECT_EQ(background.get("a", gated("a", gate, 7), kForever, 20ms), std::nullopt);
  ASSERT_TRUE(gate.waitEntered());
  gate.open();
  ASSERT_TRUE(waitDoneCount(1));
  EXPECT_EQ(background.get("a", mustNotRun(), kForever, 0ms), 7);
  drain();
  EXPECT_EQ(doneCount(), 1);
}

TEST_F(BackgroundTest, CachedValueWithinMaxAgeDoesNotRunWork) {
  ASSERT_EQ(background.get("a", gives("a", 7), kForever, kLongWait), 7);
  EXPECT_EQ(background.get("a", mustNotRun(), kForever, kLongWait), 7);
  EXPECT_EQ(background.get("a", mustNotRun(), 1h, 0ms), 7);
  EXPECT_EQ(ranKeys(), std::vector<std::string>{"a"});
}

TEST_F(BackgroundTest, StaleValueIsGivenAtOnceAndRefreshesOnlyWhenItChanged) {
  ASSERT_EQ(background.get("same", gives("same", 1), kForever, kLongWait), 1);
  ASSERT_EQ(background.get("other", gives("other", 2), kForever, kLongWait), 2);

  // maxAge 0: every entry is stale. The stale value comes back while work is held.
  Gate sameGate;
  EXPECT_EQ(background.get("same", gated("same", sameGate, 1), 0ns, kLongWait), 1);
  ASSERT_TRUE(sameGate.waitEntered());
  sameGate.open();
  drain();
  EXPECT_EQ(doneCount(), 0);

  Gate otherGate;
  EXPECT_EQ(background.get("other", gated("other", otherGate, 3), 0ns, kLongWait), 2);
  ASSERT_TRUE(otherGate.waitEntered());
  otherGate.open();
  ASSERT_TRUE(waitDoneCount(1));
  EXPECT_EQ(background.get("other", mustNotRun(), kForever, 0ms), 3);
  drain();
  EXPECT_EQ(doneCount(), 1);
}

TEST_F(BackgroundTest, KeysAskedForWhileAnotherRunsReplaceEachOther) {
  Gate gate;
  EXPECT_EQ(background.get("A", gated("A", gate, 1), kForever, 0ms), std::nullopt);
  ASSERT_TRUE(gate.waitEntered());
  // Another key while A runs gives nothing at once, even with a long wait.
  Gate gateC;
  EXPECT_EQ(background.get("B", gives("B", 2), kForever, kLongWait), std::nullopt);
  EXPECT_EQ(background.get("C", gated("C", gateC, 3), kForever, kLongWait), std::nullopt);
  gate.open();
  ASSERT_TRUE(gateC.waitEntered());
  gateC.open();
  drain();
  EXPECT_EQ(ranKeys(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(background.get("C", mustNotRun(), kForever, 0ms), 3);
  EXPECT_EQ(background.get("B", gives("B", 2), kForever, kLongWait), 2);
}

TEST_F(BackgroundTest, PendingJobForTheSameKeyKeepsItsOwnWork) {
  Gate gate;
  EXPECT_EQ(background.get("A", gated("A", gate, 1), kForever, 0ms), std::nullopt);
  ASSERT_TRUE(gate.waitEntered());
  Gate gateB;
  EXPECT_EQ(background.get("B", gated("first B", gateB, 2), kForever, 0ms), std::nullopt);
  EXPECT_EQ(background.get("B", gives("second B", 3), kForever, 0ms), std::nullopt);
  // Asking again for the running key queues nothing.
  EXPECT_EQ(background.get("A", mustNotRun(), kForever, 0ms), std::nullopt);
  gate.open();
  ASSERT_TRUE(gateB.waitEntered());
  gateB.open();
  drain();
  EXPECT_EQ(ranKeys(), (std::vector<std::string>{"A", "first B"}));
  EXPECT_EQ(background.get("B", mustNotRun(), kForever, 0ms), 2);
}

TEST_F(BackgroundTest, NinthKeyEmptiesTheCacheFirst) {
  for (int i = 0; i < 8; ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_EQ(background.get(key, gives(key, i), kForever, kLongWait), i);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(background.get("k" + std::to_string(i), mustNotRun(), kForever, 0ms), i) << i;
  }
  ASSERT_EQ(background.get("k8", gives("k8", 8), kForever, kLongWait), 8);
  EXPECT_EQ(background.get("k8", mustNotRun(), kForever, 0ms), 8);
  for (int i = 0; i < 8; ++i) {
    // Not cached any more: work runs again, and giving nothing caches nothing.
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(background.get(
                  key, [] { return std::optional<int>(); }, kForever, kLongWait),
              std::nullopt)
        << i;
  }
  EXPECT_EQ(background.get("k8", mustNotRun(), kForever, 0ms), 8);
}

TEST_F(BackgroundTest, StopWhileRunningCachesTheResultWithoutRefresh) {
  Gate gate;
  ASSERT_EQ(background.get("a", gives("a", 1), kForever, kLongWait), 1);
  EXPECT_EQ(background.get("b", gated("b", gate, 2), kForever, 0ms), std::nullopt);
  ASSERT_TRUE(gate.waitEntered());
  EXPECT_EQ(background.get("c", mustNotRun(), kForever, 0ms), std::nullopt);  // pending, then dropped
  background.stop();
  gate.open();

  // After stop nothing runs any more: poll the cache until the running result lands.
  std::optional<int> landed;
  for (auto deadline = std::chrono::steady_clock::now() + kGuard;
       !landed && std::chrono::steady_clock::now() < deadline; std::this_thread::yield()) {
    landed = background.get("b", mustNotRun(), kForever, 0ms);
  }
  EXPECT_EQ(landed, 2);
  EXPECT_EQ(doneCount(), 0);
  // Stale values are still given; unknown keys give nothing and start no work.
  EXPECT_EQ(background.get("a", mustNotRun(), 0ns, kLongWait), 1);
  EXPECT_EQ(background.get("d", mustNotRun(), kForever, kLongWait), std::nullopt);
  EXPECT_EQ(ranKeys(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BackgroundTest, StopWakesAWaitingReader) {
  Gate gate;
  std::future<std::optional<int>> reader;
  reader =
      std::async(std::launch::async, [&] { return background.get("a", gated("a", gate, 1), kForever, kLongWait); });
  ASSERT_TRUE(gate.waitEntered());
  background.stop();
  ASSERT_EQ(reader.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(reader.get(), std::nullopt);
  gate.open();
}

TEST_F(BackgroundTest, ThrowingWorkGivesNothingAndTheWorkerGoesOn) {
  testing::internal::CaptureStderr();
  const auto throwing = []() -> std::optional<int> { throw std::runtime_error("disk gone"); };
  const auto throwingOther = []() -> std::optional<int> { throw 5; };
  const auto first = background.get("a", throwing, kForever, kLongWait);
  const auto second = background.get("b", throwingOther, kForever, kLongWait);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, std::nullopt);
  EXPECT_NE(log.find("localsend warning: a background task stopped: disk gone\n"), std::string::npos) << log;
  EXPECT_NE(log.find("localsend warning: a background task stopped: an unknown error\n"), std::string::npos) << log;
  EXPECT_EQ(background.get("a", gives("a", 4), kForever, kLongWait), 4);
}

// The race behind "onDone never after stop returns": stop comes from another thread
// while the worker keeps refreshing.
TEST(BackgroundRace, NoRefreshAfterStopReturns) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> stopped{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> lateRefreshes{0};
    auto background = std::make_unique<Background<int>>([&] {
      refreshes.fetch_add(1);
      if (stopped.load()) lateRefreshes.fetch_add(1);
    });
    std::atomic<bool> asking{true};
    std::thread reader([&] {
      // Every key is new and the work outlasts the reader's pause, so after the first call
      // the worker is busy whenever the reader asks: the reader does not wait, and every
      // result refreshes. (A reader waiting for the running key would take its result itself,
      // and a wait of 0 ms can last a timer tick on some systems.)
      for (int i = 0; asking.load(); ++i) {
        const auto work = [i] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return std::optional<int>(i);
        };
        background->get("k" + std::to_string(i), work, 0ns, 0ms);
        // A reader that never pauses can starve the worker of the lock on a loaded
        // machine; a short pause keeps both sides moving without losing the race.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (refreshes.load() < 1 + round % 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_GE(refreshes.load(), 1) << round;
    background->stop();
    stopped.store(true);
    asking.store(false);
    reader.join();
    background.reset();
    EXPECT_EQ(lateRefreshes.load(), 0) << round;
  }
}

// The owner may go while work runs: the worker keeps the state, finishes, and frees it.
TEST(BackgroundLifetime, DestroyedWhileRunningFreesTheStateWhenTheWorkEnds) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  std::atomic<int> refreshes{0};
  Gate gate;
  {
    Background<int> background([token, &refreshes] { refreshes.fetch_add(1); });
    token.reset();
    EXPECT_EQ(background.get(
                  "a",
                  [&gate] {
                    gate.enter();
                    return std::optional<int>(1);
                  },
                  kForever, 0ms),
              std::nullopt);
    ASSERT_TRUE(gate.waitEntered());
  }
  EXPECT_FALSE(watch.expired());  // the worker still holds the state
  gate.open();
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(refreshes.load(), 0);
}

}  // namespace
