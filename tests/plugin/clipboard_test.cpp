// The clipboard and the send view's snapshot of it, under an Xvfb of the test's own
// with the clipboard_owner program as whoever copied. The clipboard keeps its X
// connections for the process, so every test needs a process of its own (ctest runs
// each test alone); a second test in the same process skips.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/clipboard.h"
#include "plugin/clipboard_snapshot.h"
#include "base/text.h"
#include "tests/support/child_process.h"

// When Xlib finds a connection lost and the exit handler returns (ours does, so that the
// plug-in lives on), Xlib releases that display's own lock once more than it took it.
// ThreadSanitizer reports that misuse inside libX11; the display is never used again.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }

namespace {

using namespace std::chrono_literals;
using localsend::Clip;
using localsend::clipboardSequence;
using localsend::readClipboard;
using Clock = std::chrono::steady_clock;

const char kOwnerProgram[] = FERROLAN_BINARY_DIR "/tools/clipboard_owner/clipboard_owner";
constexpr auto kClipboardGuard = 10s;  // a bound for a hang, never a measure of speed

bool claimProcess() {
  static bool claimed = false;
  return !std::exchange(claimed, true);
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// A child process whose standard output comes to us in lines.
class Child {
 public:
  // Its standard error goes to /dev/null when quiet.
  Child(const std::vector<std::string>& command, bool quiet)
      : process_({command,
                  {},
                  {},
                  testing_support::ChildStream::discarded(),
                  testing_support::ChildStream::pipe(),
                  quiet ? testing_support::ChildStream::discarded() : testing_support::ChildStream::inherited()}),
        output_(process_.outputFd()) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line, or nothing when the child ended or kClipboardGuard passed.
  std::optional<std::string> readLine() {
    const auto deadline = Clock::now() + kClipboardGuard;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  void signal(int number) { process_.signal(number); }
  void stop() { process_.kill(); }
  bool started() const { return process_.started() && output_ >= 0; }

 private:
  testing_support::ChildProcess process_;
  int output_ = -1;  // owned by process_
  std::string buffer_;
};

std::string hex(std::string_view bytes) { return base::hexUpper(bytes); }

// A display of our own for the test, and the owners started on it.
class ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!claimProcess()) GTEST_SKIP() << "the clipboard keeps its connections for the process; run tests alone";
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    // Xvfb picks a free display number itself and writes it to its standard output.
    xvfb_ = std::make_unique<Child>(
        std::vector<std::string>{xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"}, true);
    ASSERT_TRUE(xvfb_->started());
    const std::optional<std::string> number = xvfb_->readLine();
    ASSERT_TRUE(number) << "Xvfb did not start";
    setenv("DISPLAY", (":" + *number).c_str(), 1);
  }
  void TearDown() override {
    owners_.clear();
    xvfb_.reset();
  }

  // Starts an owner and waits until it owns the clipboard.
  Child& own(std::vector<std::string> args) {
    args.insert(args.begin(), kOwnerProgram);
    owners_.push_back(std::make_unique<Child>(args, false));
    Child& owner = *owners_.back();
    EXPECT_EQ(owner.readLine(), "ready") << "clipboard_owner did not take the clipboard";
    return owner;
  }
  void endOwners() { owners_.clear(); }

  // A reading that must succeed. An owner that answers at once can still miss the 50 ms
  // of one attempt on a machine that is busy with other tests, so it is tried again
  // until kClipboardGuard, unless there is no display at all (sequence 0).
  Clip read() {
    const auto deadline = Clock::now() + kClipboardGuard;
    std::optional<Clip> clip = readClipboard(clipboardSequence());
    while (!clip && clipboardSequence() != 0 && Clock::now() < deadline) clip = readClipboard(clipboardSequence());
    EXPECT_TRUE(clip && clip->valid);
    return clip.value_or(Clip{});
  }

  // The sequence number once it differs from `before`; kClipboardGuard bounds the wait, for
  // the changes the server notices on its own (a client that went).
  std::uint32_t sequenceAfter(std::uint32_t before) {
    const auto deadline = Clock::now() + kClipboardGuard;
    std::uint32_t now = clipboardSequence();
    while (now == before && Clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      now = clipboardSequence();
    }
    return now;
  }

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::u16string> files;
    std::string text;
  };
  void expectReadings(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      own(c.args);
      const Clip clip = read();
      EXPECT_EQ(clip.files, c.files);
      EXPECT_EQ(clip.text, c.text);
      endOwners();
    }
  }

  std::unique_ptr<Child> xvfb_;
  std::vector<std::unique_ptr<Child>> owners_;
};

TEST_F(ClipboardTest, FilesComeAsDecodedLocalPaths) {
  const std::vector<std::string> names{"/tmp/plain.txt", "/tmp/a folder/with space.txt", "/tmp/100% sure#1?.txt",
                                       "/tmp/ünïcødé/日本語.txt", "/tmp/😀.png"};
  std::vector<std::u16string> wide;
  for (const auto& name : names) wide.push_back(base::toWide(name));
  std::vector<std::string> filesArgs{"--files"};
  filesArgs.insert(filesArgs.end(), names.begin(), names.end());
  std::vector<std::string> gnomeArgs = filesArgs;
  gnomeArgs.push_back("--gnome-only");

  const std::string rawList =
      "# a comment line\r\n"
      "file:///tmp/raw%20name\r\n"
      "file://localhost/tmp/on%20localhost\r\n"
      "file://elsewhere/tmp/remote\r\n"
      "http://example.com/page\r\n"
      "\r\n"
      "file://\r\n"
      "file:///tmp/unencoded name\n"
      "FILE:///tmp/odd%zzpercent\r\n"
      "file:///tmp/%FF\r\n";
  expectReadings({
      {"files", filesArgs, wide, ""},
      {"files only as GNOME's list", gnomeArgs, wide, ""},
      {"a written list",
       {"--offer", "text/uri-list", hex(rawList)},
       {u"/tmp/raw name", u"/tmp/on localhost", u"/tmp/unencoded name", u"/tmp/odd%zzpercent", u"/tmp/\uFFFD"},
       ""},
      {"GNOME's list of a cut",
       {"--offer", "x-special/gnome-copied-files", hex("cut\nfile:///tmp/moved")},
       {u"/tmp/moved"},
       ""},
      {"the URI list before GNOME's",
       {"--offer", "text/uri-list", hex("file:///tmp/from-uri-list\r\n"), "--offer", "x-special/gnome-copied-files",
        hex("copy\nfile:///tmp/from-gnome")},
       {u"/tmp/from-uri-list"},
       ""},
  });
}

TEST_F(ClipboardTest, TextComesOnlyWhenNoFileIsThere) {
  using namespace std::string_literals;
  expectReadings({
      {"UTF-8", {"--text", "héllo wörld ✓ 😀\nline two"}, {}, "héllo wörld ✓ 😀\nline two"},
      {"Latin-1", {"--offer", "STRING", hex("caf\xE9")}, {}, "café"},
      {"UTF-8 before Latin-1", {"--offer", "STRING", hex("latin"), "--offer", "UTF8_STRING", hex("utf8")}, {}, "utf8"},
      {"up to the first NUL", {"--offer", "UTF8_STRING", hex("before\0after"s)}, {}, "before"},
      {"ill-formed UTF-8",
       {"--offer", "UTF8_STRING",
        hex("a\xFF"
            "b")},
       {},
       "a\uFFFDb"},
      {"files and text", {"--files", "/tmp/a", "--text", "words"}, {u"/tmp/a"}, ""},
      {"a list without local files",
       {"--offer", "text/uri-list", hex("http://example.com/\r\n"), "--text", "link"},
       {},
       "link"},
      {"no format we read", {"--offer", "image/png", hex("\x89PNG")}, {}, ""},
  });
}

TEST_F(ClipboardTest, KeepsTheFirstThousandFiles) {
  own({"--many-files", "1500"});
  const Clip clip = read();
  ASSERT_EQ(clip.files.size(), localsend::kMostClipFiles);
  EXPECT_EQ(clip.files.front(), u"/tmp/f0");
  EXPECT_EQ(clip.files.back(), u"/tmp/f999");
}

// Texts above 64 KiB come incrementally; the 3 MiB one is left unfinished once enough
// has come, and a second reading shows that nothing of it is left behind.
TEST_F(ClipboardTest, LongTextIsCutWithoutSplittingAPair) {
  struct Long {
    const char* name;
    std::vector<std::string> args;
    std::u16string expected;
  };
  std::u16string pairAtTheCut;
  while (pairAtTheCut.size() < localsend::kCutClipTextUnits - 1) pairAtTheCut += u"a😀";
  pairAtTheCut.resize(localsend::kCutClipTextUnits - 1);  // ends with "a": the pair is left out whole
  const std::vector<Long> cases{
      {"exactly 1 MiB stays whole", {"--text-bytes", "1048576"}, std::u16string(1048576, u'a')},
      {"a byte more is cut", {"--text-bytes", "1048577"}, std::u16string(localsend::kCutClipTextUnits, u'a')},
      {"3 MiB", {"--text-bytes", std::to_string(3 << 20)}, std::u16string(localsend::kCutClipTextUnits, u'a')},
      {"a pair across the cut", {"--text", "a😀", "--text-repeat", "209716"}, pairAtTheCut},
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.name);
    own(c.args);
    const Clip first = read();
    EXPECT_TRUE(base::toWide(first.text) == c.expected) << first.text.size() << " bytes";
    EXPECT_EQ(read(), first);
    endOwners();
  }
}

TEST_F(ClipboardTest, OwnerThatDoesNotAnswerGivesNothingQuickly) {
  const std::vector<std::vector<std::string>> silentOwners{
      {"--silent"},
      {"--text", "late", "--delay-ms", "300"},
      {"--text-bytes", "200000", "--incr-stall"},
  };
  for (const auto& args : silentOwners) {
    SCOPED_TRACE(args.front());
    own(args);
    const auto start = Clock::now();
    EXPECT_FALSE(readClipboard(clipboardSequence()));
    // The late owner answers after 300 ms, so a reading that waited for it would have
    // its text; the bound only guards against a reading that never gives up.
    EXPECT_LT(Clock::now() - start, kClipboardGuard);
    endOwners();
  }
  own({"--text", "answers"});
  EXPECT_EQ(read().text, "answers");
}

TEST_F(ClipboardTest, SequenceMovesWithEveryCopyAndOnlyThen) {
  const std::uint32_t empty = clipboardSequence();
  EXPECT_NE(empty, 0u);
  EXPECT_EQ(clipboardSequence(), empty);
  std::optional<Clip> nothing = readClipboard(empty);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, (Clip{empty, true, {}, ""}));

  Child& first = own({"--text", "one"});
  const std::uint32_t copied = clipboardSequence();
  EXPECT_NE(copied, empty);
  EXPECT_EQ(read(), (Clip{copied, true, {}, "one"}));
  EXPECT_EQ(clipboardSequence(), copied) << "reading is no copy";

  first.signal(SIGUSR1);
  ASSERT_EQ(first.readLine(), "ready");
  const std::uint32_t copiedAgain = clipboardSequence();
  EXPECT_NE(copiedAgain, copied) << "the same content copied again";

  own({"--text", "two"});
  const std::uint32_t otherOwner = clipboardSequence();
  EXPECT_NE(otherOwner, copiedAgain);
  EXPECT_EQ(read().text, "two");

  owners_.back()->stop();
  const std::uint32_t ownerGone = sequenceAfter(otherOwner);
  EXPECT_NE(ownerGone, otherOwner);
  EXPECT_EQ(read(), (Clip{ownerGone, true, {}, ""}));
}

TEST_F(ClipboardTest, DisplayThatGoesAwayCountsAsNoDisplay) {
  own({"--text", "before"});
  EXPECT_EQ(read().text, "before");
  endOwners();
  xvfb_.reset();
  EXPECT_EQ(clipboardSequence(), 0u);
  EXPECT_FALSE(readClipboard(1));
  EXPECT_EQ(clipboardSequence(), 0u);
}

TEST(ClipboardWithoutDisplay, SequenceIsZeroAndNothingIsRead) {
  if (!claimProcess()) GTEST_SKIP() << "the clipboard keeps its connections for the process; run tests alone";
  unsetenv("DISPLAY");
  EXPECT_EQ(clipboardSequence(), 0u);
  EXPECT_FALSE(readClipboard(0));
  localsend::ClipboardSnapshot snapshot([] {});
  EXPECT_FALSE(snapshot.currentClipboard());
  EXPECT_FALSE(snapshot.clipboard(0ms).valid);
}

// Counts the snapshot's change callbacks.
class ChangeCount {
 public:
  void add() {
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
    changed_.notify_all();
  }
  int count() {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }
  bool waitFor(int count, std::chrono::milliseconds patience = kClipboardGuard) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, patience, [&] { return count_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST_F(ClipboardTest, SnapshotHoldsItsClipUntilTheNewReadIsDone) {
  ChangeCount changes;
  localsend::ClipboardSnapshot snapshot([&] { changes.add(); });
  // The first read has not finished when a query that does not wait returns.
  EXPECT_FALSE(snapshot.clipboard(0ms).valid);
  ASSERT_TRUE(changes.waitFor(1)) << "no refresh when the first read finished";
  EXPECT_TRUE(snapshot.clipboard(0ms).valid);
  EXPECT_TRUE(snapshot.clipboardCurrent());

  own({"--text", "one"});
  EXPECT_FALSE(snapshot.clipboardCurrent());
  EXPECT_EQ(snapshot.clipboard(std::chrono::milliseconds(kClipboardGuard)).text, "one");
  EXPECT_TRUE(snapshot.clipboardCurrent());
  EXPECT_EQ(changes.count(), 1) << "the query that waited shows the clip itself";

  // This owner answers each request 20 ms late, so the read is sure to be pending.
  own({"--text", "two", "--delay-ms", "20"});
  EXPECT_EQ(snapshot.clipboard(0ms).text, "one");
  EXPECT_FALSE(snapshot.clipboardCurrent());

  // The read lands and asks for a refresh. A busy machine may make one read miss its
  // 50 ms; then the next query asks again, as the launcher's re-asking does (and a read
  // that lands while that query looks is shown to it directly, without a refresh).
  const auto deadline = Clock::now() + kClipboardGuard;
  while (!changes.waitFor(2, 300ms) && Clock::now() < deadline) {
    if (snapshot.clipboard(0ms).text == "two") break;
  }
  EXPECT_EQ(snapshot.clipboard(0ms).text, "two");
  EXPECT_TRUE(snapshot.clipboardCurrent());
  snapshot.stop();
}

TEST_F(ClipboardTest, CurrentClipboardIsNoneUntilAReadSucceeds) {
  localsend::ClipboardSnapshot snapshot([] {});
  own({"--silent"});
  EXPECT_FALSE(snapshot.currentClipboard());

  own({"--files", "/tmp/shared.txt"});
  const std::optional<Clip> clip = snapshot.currentClipboard();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->files, std::vector<std::u16string>{u"/tmp/shared.txt"});
  EXPECT_EQ(clip->sequence, clipboardSequence());
}

}  // namespace
