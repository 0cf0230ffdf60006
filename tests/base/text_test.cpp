// The log line format on standard error and the small text functions at their edges.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "tests/support/standard_stream_capture.h"

namespace {

using namespace base;

// The log tests lead standard error into a pipe, write through the log functions and compare what
// finish() returns with the exact lines. The text tests call the functions directly with short
// byte strings at the limits of UTF-8 and UTF-16, where this constant, U+FFFD as three UTF-8
// bytes, stands for each ill-formed piece. The decoder table then runs each input through
// toCodePoints, nextCodePoint, cleanUtf8 and fromCodePoints, so the whole-string and step-by-step
// readings must agree.
const std::string kReplacement = "\xEF\xBF\xBD";

// Standard error, led into a pipe while the capture lives.
class StandardErrorCapture : public testing_support::StandardStreamCapture {
 public:
  StandardErrorCapture() : StandardStreamCapture(testing_support::StandardStream::error) {}
};

TEST(Log, LinesHaveTheirLevelAndOneLineFeed) {
  StandardErrorCapture capture;
  logInfo("started on 53317");
  logWarning("the folder is full");
  // A null detail reads as "an unknown error", the same words that a thrown value outside
  // std::exception gets below.
  logStopped("the house round", nullptr);
  logStopped("the scan", "socket 0x00000018");
  EXPECT_TRUE(guardedStep("quiet step", [] {}));
  // guardedStep keeps the exception from leaving, returns false and logs what() as the reason; the
  // quiet step before it adds no line.
  EXPECT_FALSE(guardedStep("the accept loop", [] { throw std::runtime_error("boom"); }));
  EXPECT_FALSE(guardedStep("odd step", [] { throw 3; }));
  EXPECT_EQ(capture.finish(),
            "localsend info: started on 53317\n"
            "localsend warning: the folder is full\n"
            "localsend warning: the house round stopped: an unknown error\n"
            "localsend warning: the scan stopped: socket 0x00000018\n"
            "localsend warning: the accept loop stopped: boom\n"
            "localsend warning: odd step stopped: an unknown error\n");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4, kLines = 300;
  StandardErrorCapture capture;
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([t] {
      // Each thread repeats one text, so counting equal lines is enough and the order in which
      // threads interleave doesn't matter.
      for (int i = 0; i < kLines; ++i) logInfo("thread " + std::to_string(t) + " line");
    });
  }
  // All threads must end before finish() reads the result, or late lines would be missing from the
  // counts.
  for (std::thread& logger : loggers) logger.join();
  std::string text = capture.finish();
  std::map<std::string, int> counts;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // This has to stop the test: npos + 1 wraps to 0, and the walk would start again from the
    // beginning forever.
    ASSERT_NE(end, std::string::npos);
    ++counts[text.substr(start, end - start)];
    start = end + 1;
  }
  std::map<std::string, int> expected;
  for (int t = 0; t < kThreads; ++t) expected["localsend info: thread " + std::to_string(t) + " line"] = kLines;
  // Comparing whole maps finds a torn or mixed line as an extra key and a lost one as a count
  // below 300.
  EXPECT_EQ(counts, expected);
}

TEST(Text, FunctionsAtTheirEdges) {
  const std::string cjk = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x98\x80";
  // trimSpace removes space, tab, line feed and carriage return only.
  EXPECT_EQ(trimSpace(" \t\r\n "), "");
  EXPECT_EQ(trimSpace(""), "");
  // Form feed here and vertical tab below count as space to std::isspace, yet must stay.
  EXPECT_EQ(trimSpace("\fa \t"), "\fa");
  EXPECT_EQ(trimSpace("\va\v"), "\va\v");
  EXPECT_EQ(trimSpace("\r\n a b \n"), "a b");

  // cutUtf8 never splits a character.
  EXPECT_EQ(cutUtf8(cjk, 2), "");
  EXPECT_EQ(cutUtf8(cjk, 3), cjk);
  // The text is 2 + 3 bytes, so a limit of 4 falls inside the character and the cut moves back to
  // 2.
  EXPECT_EQ(cutUtf8("ab" + cjk, 4), "ab");
  EXPECT_EQ(cutUtf8("ab" + cjk + "c", 5), "ab" + cjk);
  EXPECT_EQ(cutUtf8(emoji, 3), "");
  EXPECT_EQ(cutUtf8("abc", 0), "");
  EXPECT_EQ(cutUtf8("abc", 64), "abc");
  std::string many;
  for (int i = 0; i < 30; ++i) many += cjk;
  // Thirty characters make 90 bytes; 21 of them fill 63, and the 22nd would need 66.
  EXPECT_EQ(cutUtf8(many, 64).size(), 63u);

  // cleanUtf8 and the UTF-16 conversions give U+FFFD for what is not well formed.
  EXPECT_EQ(cleanUtf8("\xFF"), kReplacement);
  EXPECT_EQ(cleanUtf8("a" + cjk + emoji), "a" + cjk + emoji);
  EXPECT_EQ(cleanUtf8("a\xE4\xB8"), "a" + kReplacement);
  // C0 can't begin any well-formed sequence, so AF is left as a lone continuation byte and each
  // gets its own replacement. The cut-off E4 B8 above is a valid beginning and gets just one.
  EXPECT_EQ(cleanUtf8("\xC0\xAF"), kReplacement + kReplacement);
  EXPECT_EQ(cleanUtf8("\xED\xA0\x80"), kReplacement + kReplacement + kReplacement);
  // The explicit length keeps the NUL and the b, which a plain literal would lose on conversion to
  // std::string.
  EXPECT_EQ(cleanUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(toWide(""), u"");
  EXPECT_EQ(toWide("a\xC3\xA9" + cjk), u"a\u00E9\u4E2D");
  EXPECT_EQ(toWide(emoji), u"\U0001F600");
  EXPECT_EQ(toWide("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(toUtf8(u""), "");
  EXPECT_EQ(toUtf8(u"\U0001F600x"), emoji + "x");
  EXPECT_EQ(toUtf8(std::u16string{0xD83D}), kReplacement);
  EXPECT_EQ(toUtf8(std::u16string{0xDE00, u'x'}), kReplacement + "x");
  // The first high surrogate is followed by another high one, so it alone is replaced; the second
  // still pairs with DE00.
  EXPECT_EQ(toUtf8(std::u16string{0xD83D, 0xD83D, 0xDE00}), kReplacement + emoji);

  // ASCII folding leaves every other byte alone.
  EXPECT_EQ(asciiLower("ABC xyz @[\xC3\x89"), "abc xyz @[\xC3\x89");
  EXPECT_TRUE(equalsNoCase("abc", "ABC"));
  EXPECT_FALSE(equalsNoCase("ab", "abc"));
  // '[' and '{' differ by 0x20 just as 'A' and 'a' do, so folding by that bit without a letter
  // check would make them equal.
  EXPECT_FALSE(equalsNoCase("a[", "A{"));
  // These are É and é, which differ in case but lie outside ASCII, so they stay different.
  EXPECT_FALSE(equalsNoCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(equalsNoCase("", ""));

  EXPECT_EQ(hexUpper(std::string("\x00\xAB", 2)), "00AB");
  EXPECT_EQ(hexUpper("\x0F\xF0"), "0FF0");
  EXPECT_EQ(hexUpper(""), "");
}

// The one decoder every reader of UTF-8 goes through: each maximal ill-formed
// subsequence becomes one U+FFFD, and the well-formed characters around it survive.
TEST(Utf8Decoder, ReadsEachIllFormedSequenceAsOneReplacement) {
  // One input with the code points it must decode to; what names the row in failure messages.
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string expected;
  };
  const Case cases[] = {
      {"empty", "", U""},
      {"ASCII and NUL", std::string("a\0~\x7F", 4), std::u32string(U"a\0~\x7F", 4)},
      {"two bytes at both ends", "\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
      {"three bytes at both ends", "\xE0\xA0\x80\xEF\xBF\xBF", U"\u0800\uFFFF"},
      {"four bytes at both ends", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
      {"lone continuation bytes",
       "\x80\xBF"
       "a",
       U"\uFFFD\uFFFDa"},
      {"overlong two-byte slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong C1 lead", "\xC1\xBF", U"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"high surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"low surrogate", "\xED\xBF\xBF", U"\uFFFD\uFFFD\uFFFD"},
      {"last before the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"leads that never lead", "\xF5\xF8\xFC\xFE\xFFz", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDz"},
      {"cut after the lead", "a\xE4", U"a\uFFFD"},
      {"cut inside three bytes", "a\xE4\xB8", U"a\uFFFD"},
      {"cut inside four bytes", "\xF0\x9F\x98", U"\uFFFD"},
      {"cut short by a new character", "\xE4\xB8\xE4\xB8\xAD", U"\uFFFD\u4E2D"},
      {"cut short by ASCII", "\xF0\x9F\x98x", U"\uFFFDx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toCodePoints(c.bytes), c.expected) << c.what;
    // Step by step, every byte is read exactly once.
    std::size_t at = 0, steps = 0;
    while (at < c.bytes.size()) {
      const std::size_t before = at;
      // The call moves at past what it read. For E4 B8 E4 B8 AD it goes from 0 to 2 to 5, two
      // steps for two expected code points. The check after it ends the test if at stands still,
      // which would otherwise loop forever.
      nextCodePoint(c.bytes, at);
      ASSERT_GT(at, before) << c.what;
      ++steps;
    }
    EXPECT_EQ(at, c.bytes.size()) << c.what;
    EXPECT_EQ(steps, c.expected.size()) << c.what;
    // The UTF-16 and cleaned forms read the same characters.
    EXPECT_EQ(toCodePoints(cleanUtf8(c.bytes)), c.expected) << c.what;
    EXPECT_EQ(fromCodePoints(c.expected), cleanUtf8(c.bytes)) << c.what;
  }
  // Only Unicode scalar values are written back.
  EXPECT_EQ(fromCodePoints(std::u32string{0xD800, U'a', 0x110000, 0x10FFFF}),
            kReplacement + "a" + kReplacement + "\xF4\x8F\xBF\xBF");
}

}  // namespace
