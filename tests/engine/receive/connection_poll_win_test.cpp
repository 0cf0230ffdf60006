// Whether a waiting sender hung up, asked of a Winsock connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/receive/connection_poll.h"

namespace localsend {
namespace {

TEST(ConnectionPollWin, AQuietConnectionIsNotReadableUntilThePeerHangsUp) {
  Socket sender, receiver;
  std::string error;
  ASSERT_TRUE(connectedLoopbackPair(&sender, &receiver, &error)) << error;
  EXPECT_FALSE(connectionReadable(receiver.handle()));
  sender.close();
  bool readable = false;
  for (int wait = 0; wait < 100 && !readable; ++wait) {
    readable = connectionReadable(receiver.handle());
    if (!readable) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(readable);
}

}  // namespace
}  // namespace localsend
