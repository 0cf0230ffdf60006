// The interface-change watch registers with the system and lets go of it again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/discovery/interface_changes.h"

namespace localsend {
namespace {

TEST(InterfaceChangesWin, StartsStopsAndStaysQuietAfterwards) {
  std::atomic<int> calls{0};
  InterfaceChanges watch([&] { ++calls; });
  std::string error;
  ASSERT_TRUE(watch.start(&error)) << error;
  EXPECT_TRUE(error.empty());
  // A second start keeps the one registration.
  EXPECT_TRUE(watch.start(&error));
  watch.stop();
  const int afterStop = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls.load(), afterStop);
  watch.stop();
  // A stopped watch can be started again.
  EXPECT_TRUE(watch.start(&error)) << error;
}

}  // namespace
}  // namespace localsend
