// The scripted host with POSIX programs as children: a chatty standard error never
// blocks the child, time-outs give nothing, and every child is reaped.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

#include "tools/scripted_host/scripted_host.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

TEST(ScriptedHost, DrainsAChattyStandardErrorWhileTheChildRuns) {
  const char kScript[] = "head -c 1000000 /dev/zero >&2; echo \"$GREETING\"; read line; echo \"got $line\"";
  ScriptedHost host("/bin/sh", {.arguments = {"-c", kScript}, .environment = {"GREETING=hello there"}});
  ASSERT_TRUE(host.started()) << host.startError();
  EXPECT_EQ(host.readLine(), "hello there");
  EXPECT_EQ(host.readLine(50ms), std::nullopt);  // the child waits for a line
  EXPECT_TRUE(host.writeLine("ping"));
  EXPECT_EQ(host.readLine(), "got ping");
  EXPECT_EQ(host.waitExit(), 0);
  EXPECT_EQ(host.finalStandardError(), std::string(1000000, '\0'));
  EXPECT_EQ(host.readLine(), std::nullopt);
}

TEST(ScriptedHost, ReportsExitCodesAndKeepsAnUnfinishedLine) {
  ScriptedHost host("/bin/sh", {.arguments = {"-c", "printf 'partial'; exit 3"}});
  ASSERT_TRUE(host.started()) << host.startError();
  EXPECT_EQ(host.waitExit(), 3);
  EXPECT_EQ(host.readLine(), std::nullopt);
  EXPECT_EQ(host.pendingOutput(), "partial");
  EXPECT_FALSE(host.writeLine("nobody reads this"));
}

TEST(ScriptedHost, ARunningChildIsNotWaitedForAndIsKilledAtTheEnd) {
  int pid = 0;
  {
    ScriptedHost host("/bin/sleep", {.arguments = {"30"}});
    ASSERT_TRUE(host.started()) << host.startError();
    pid = host.pid();
    EXPECT_EQ(host.waitExit(50ms), std::nullopt);
  }
  // Reaped, not left a zombie: the process id names nothing any more.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
