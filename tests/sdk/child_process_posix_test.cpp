// The one way tests start other programs: where each standard stream goes, the extra
// environment and working folder, exit codes and signals, and a guard that kills.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ChildSpec;
using testing_support::ChildStream;
using testing_support::TempFolder;

// What the child wrote to the pipe until it closed it.
std::string readToEnd(int fd) {
  std::string text;
  char chunk[256];
  // read gives 0 once all write ends of the pipe are closed and -1 on an error, and both end the
  // loop. Until then the call blocks, so a child that waits for input must have that input closed
  // first. The bytes have no terminator, hence the explicit length.
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

TEST(ChildProcess, StreamsGoWhereTheSpecSays) {
  TempFolder temp;
  const auto input = temp.write("input", "from a file\n");
  struct Case {
    const char* name;
    ChildSpec spec;
    std::string output;  // the pipe's or the file's content
    int exitCode;
  };
  // The script reads one line and writes to both output streams, so a stream sent to the wrong
  // place changes the text. With the input discarded, read gets nothing and the line is just
  // "out:". The exit code 3 cannot be mistaken for plain success.
  const std::string script = "read line; echo \"out:$line\"; echo err >&2; exit 3";
  const Case cases[] = {
      {"input from a file, output and error into another",
       testing_support::fileStreams({"sh", "-c", script}, input, temp / "both"), "out:from a file\nerr\n", 3},
      {"error discarded",
       {{"/bin/sh", "-c", script}, {}, {}, ChildStream::toFile(input), ChildStream::pipe(), ChildStream::discarded()},
       "out:from a file\n",
       3},
      {"input discarded",
       {{"sh", "-c", script}, {}, {}, ChildStream::discarded(), ChildStream::pipe(), ChildStream::discarded()},
       "out:\n",
       3},
      {"environment and working folder",
       {{"sh", "-c", "echo \"$CHILD_WORD $(pwd)\""},
        {"CHILD_WORD=given", "HOME=/elsewhere"},
        temp.path(),
        ChildStream::discarded(),
        ChildStream::pipe(),
        ChildStream::inherited()},
       "given " + temp.path().string() + "\n",
       0},
  };
  for (const Case& c : cases) {
    ChildProcess child(c.spec);
    ASSERT_TRUE(child.started()) << c.name << ": " << child.startError();
    // outputFd is negative when the output was not sent to a pipe. In this table that is the first
    // row only, whose text is read from the file "both" afterwards.
    const bool piped = child.outputFd() >= 0;
    // The pipe is emptied before the wait: a child that fills it would block in its write and
    // never exit.
    const std::string output = piped ? readToEnd(child.outputFd()) : "";
    EXPECT_EQ(child.wait(20s), c.exitCode) << c.name;
    EXPECT_EQ(piped ? output : TempFolder::read(temp / "both"), c.output) << c.name;
  }
}

TEST(ChildProcess, InputPipeSignalsAndTheGuard) {
  // The child ends when its input does.
  ChildProcess cat({{"cat"}, {}, {}, ChildStream::pipe(), ChildStream::pipe(), {}});
  ASSERT_TRUE(cat.started()) << cat.startError();
  ASSERT_EQ(::write(cat.inputFd(), "echo\n", 5), 5);
  // cat copies until its input ends. Without this close, cat would keep its output open and
  // readToEnd would never return.
  cat.closeInput();
  EXPECT_EQ(readToEnd(cat.outputFd()), "echo\n");
  EXPECT_EQ(cat.wait(20s), 0);
  // The system hands out an exit status once, so a second wait can only answer from a stored copy.
  EXPECT_EQ(cat.wait(0ms), 0) << "the code is kept";

  // A signal gives 128 + its number; a child still running at the guard is killed.
  ChildProcess sleeper({{"sleep", "30"}, {}, {}, ChildStream::discarded(), {}, {}});
  ASSERT_TRUE(sleeper.started());
  // A zero timeout only polls: no value means the child is still running.
  EXPECT_EQ(sleeper.wait(0ms), std::nullopt);
  sleeper.signal(SIGTERM);
  EXPECT_EQ(sleeper.wait(20s), 128 + SIGTERM);
  ChildProcess stuck({{"sleep", "30"}, {}, {}, ChildStream::discarded(), {}, {}});
  // The number is taken while the child is alive, for the probe after it has been killed.
  const int pid = stuck.pid();
  EXPECT_EQ(stuck.waitOrKill(10ms), std::nullopt);
  // Signal 0 delivers nothing and only asks whether the process exists. A killed child that nobody
  // has waited for still exists as a zombie, so a failure here shows the reaping as well.
  EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";

  ChildProcess missing({{"/no/such/program"}, {}, {}, {}, {}, {}});
  // A program that cannot be run is reported at the start, with its path in the error, and not as
  // an exit code of the child.
  EXPECT_FALSE(missing.started());
  EXPECT_NE(missing.startError().find("/no/such/program"), std::string::npos) << missing.startError();
}

TEST(ChildProcess, ShellOutputGivesWhatTheCommandPrintedAndHowItEnded) {
  struct Case {
    std::string command;
    std::string output;
    int status;
  };
  // A command ended by a signal gives -1 here, unlike ChildProcess::wait with its 128 + number.
  // Standard error is not part of the output. The last row prints 100000 bytes, more than a
  // default Linux pipe holds, so the output has to be read while the command runs.
  const Case cases[] = {
      {"echo hi; echo there", "hi\nthere\n", 0},
      {"printf 'no line end'; exit 3", "no line end", 3},
      {"echo to error >&2; true", "", 0},
      {"echo before; kill -9 $$", "before\n", -1},
      {"head -c 100000 /dev/zero | tr '\\0' x", std::string(100000, 'x'), 0},
  };
  for (const Case& c : cases) {
    // No row expects -2, so a call that left the status unset would fail.
    int status = -2;
    EXPECT_EQ(testing_support::shellOutput(c.command, &status), c.output) << c.command;
    EXPECT_EQ(status, c.status) << c.command;
  }
}

// The signals a process ignores, as /proc shows them in a "SigIgn:" line.
bool ignoresSigpipe(const std::string& status) {
  const std::size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return false;
  // The mask is hexadecimal and starts after the 7 characters of "SigIgn:"; stoull skips the tab.
  // Signal n is bit n - 1, so SIGPIPE, 13 on Linux, is bit 12 or 0x1000.
  return (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGPIPE - 1) & 1) != 0;
}

// A test program may ignore SIGPIPE (the scripted host does); its children must not.
TEST(ChildProcess, TheChildStartsWithSigpipeAtItsDefault) {
  struct sigaction ignore {};
  struct sigaction before {};
  // An ignored signal stays ignored across exec, so the child would inherit this unless it is
  // reset when the child is started.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  // Shows that the parent really ignores the signal; otherwise the check on the child would prove
  // nothing.
  EXPECT_TRUE(ignoresSigpipe(TempFolder::read("/proc/self/status")));
  ChildProcess child({{"cat", "/proc/self/status"}, {}, {}, ChildStream::discarded(), ChildStream::pipe(), {}});
  ASSERT_TRUE(child.started());
  const std::string status = readToEnd(child.outputFd());
  // ignoresSigpipe also gives false when the line is absent, so its presence is checked first.
  EXPECT_NE(status.find("SigIgn:"), std::string::npos) << status;
  EXPECT_FALSE(ignoresSigpipe(status)) << status;
  EXPECT_EQ(child.wait(20s), 0);
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
