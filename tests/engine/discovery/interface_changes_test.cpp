// The interface-change watch: a new address in a lab host calls back; stopping
// ends the reader thread whether or not anything changed.
#include "engine/discovery/interface_changes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/discovery/lab.h"

namespace localsend {
namespace {

using testing_support::Lab;

TEST(InterfaceChanges, StopEndsAnIdleWatch) {
  std::atomic<int> calls{0};
  InterfaceChanges watch([&calls] { ++calls; });
  std::string error;
  ASSERT_TRUE(watch.start(&error)) << error;
  watch.stop();
  watch.stop();
}

TEST(InterfaceChanges, NewAddressInTheHostCallsBack) {
  std::string reason = Lab::skipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  Lab lab(1);
  ASSERT_TRUE(lab.made());
  std::atomic<int> calls{0};
  InterfaceChanges watch([&calls] { ++calls; });
  std::string error;
  bool started = false;
  // The subscription belongs to the namespace the socket is made in.
  std::thread host([&] { started = lab.enter(1) && watch.start(&error); });
  host.join();
  ASSERT_TRUE(started) << error;

  int status = -1;
  lab.run(1, "ip addr add 10.213.8.1/24 dev lab0", &status);
  ASSERT_EQ(status, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(calls.load(), 0);
  watch.stop();
  int seen = calls;
  lab.run(1, "ip addr del 10.213.8.1/24 dev lab0");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), seen);  // nothing after stop
}

}  // namespace
}  // namespace localsend
