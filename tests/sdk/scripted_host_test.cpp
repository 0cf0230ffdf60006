// The scripted host that the end-to-end tests stand on: a program that cannot be
// started is reported and then reads, writes and waits give nothing.
#include <gtest/gtest.h>

#include "tools/scripted_host/scripted_host.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedHost;

TEST(ScriptedHost, AProgramThatDoesNotExistIsNotStarted) {
  ScriptedHost host("/nonexistent/program");
  EXPECT_FALSE(host.started());
  EXPECT_NE(host.startError().find("/nonexistent/program"), std::string::npos);
  EXPECT_FALSE(host.writeLine("x"));
  EXPECT_EQ(host.readLine(10ms), std::nullopt);
  EXPECT_EQ(host.waitExit(10ms), std::nullopt);
}

}  // namespace
