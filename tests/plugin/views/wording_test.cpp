// The wording functions: the language choice, sizes, speeds, ages, display names
// and the last send row's texts (folder labels, which differ by system, are in the
// _posix and _win tests), each a table of inputs and the exact
// bytes they must give.
#include "plugin/views/wording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/text.h"

namespace {

using localsend::kSecond;
using localsend::SendOutcome;
using localsend::SendOutcomeText;
using localsend::Wording;

// Hands literal inputs to Wording and to the free functions sizeText, speedText, shortened and
// toastTitle, and compares the returned strings whole. Tests that depend on the language build a
// new Wording for each check, so nothing carries over between rows, while the free functions take
// no locale at all. A send's result goes in as a filled SendOutcome, whose kind selects the texts,
// the follow-up and whether a row is shown.
TEST(Wording, OnlyExactlyEnglishLocaleReadsEnglish) {
  struct Case {
    const char* locale;
    bool chinese;
  };
  // The match is on the whole string and its case: "en-US", "EN" and an empty locale all read
  // Chinese, so a caller that wants English must pass exactly "en".
  const Case cases[] = {{"en", false}, {"en-US", true}, {"zh-CN", true}, {"", true}, {"EN", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Wording wording(c.locale);
    EXPECT_EQ(wording.isChinese(), c.chinese);
    // pick takes the Chinese text first and the English second. Both are plain strings, so swapped
    // arguments would still compile and show the wrong language.
    EXPECT_EQ(wording.pick("接收", "Accept"), c.chinese ? "接收" : "Accept");
    EXPECT_EQ(wording.timeAgo(0, 0), c.chinese ? "刚才" : "just now");
  }
}

TEST(Wording, CountsFiles) {
  struct Case {
    const char* locale;
    std::uint64_t n;
    const char* expected;
  };
  // In English only 1 takes the singular, so 0 reads "0 files". Chinese uses one form for every
  // count, which the rows for 1 and 3 show.
  const Case cases[] = {
      {"en", 0, "0 files"}, {"en", 1, "1 file"}, {"en", 2, "2 files"}, {"zh", 1, "1 个文件"}, {"zh", 3, "3 个文件"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Wording(c.locale).countText(c.n), c.expected) << c.locale << " " << c.n;
  }
}

TEST(Wording, SizeTextSwitchesUnitsAtBinaryBoundaries) {
  struct Case {
    std::uint64_t bytes;
    const char* expected;
  };
  // The unit is chosen from the byte count before rounding, so a value just under a boundary can
  // round up to a full 1024 of the smaller unit: 1048575 bytes is 1023.999 KB and shows as "1024
  // KB". KB has no decimals. MB has one below 104857600 bytes and none from there on, so one byte
  // less still reads "100.0 MB". GB has two, and the largest 64-bit count divided by 2^30 rounds
  // to 17179869184.00.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1535, "1 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {104857599, "100.0 MB"},
      {104857600, "100 MB"},
      {1073741823, "1024 MB"},
      {1073741824, "1.00 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "17179869184.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(localsend::sizeText(c.bytes), c.expected) << c.bytes;
}

TEST(Wording, SpeedTextShowsWholeBytesPerSecondFromOne) {
  struct Case {
    double rate;
    const char* expected;
  };
  // A shown speed starts with its own separator, so it can be appended to another text as it is,
  // and an empty result adds nothing. Rates below 1 are not rounded up: 0.999 gives "". NaN needs
  // care because it compares false with every number, so a bare "rate < 1" check would let it
  // through. Infinity gives the text of the largest 64-bit size instead of an undefined conversion
  // to an integer.
  const Case cases[] = {
      {0, ""},
      {0.5, ""},
      {0.999, ""},
      {-5, ""},
      {std::nan(""), ""},
      {1, " · 1 B/s"},
      {1536.7, " · 2 KB/s"},
      {std::numeric_limits<double>::infinity(), " · 17179869184.00 GB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(localsend::speedText(c.rate), c.expected) << c.rate;
}

// The last check subtracts the smallest time from the largest, which does not fit the signed type.
// The distance is about 1.8447e19 ns, and divided by 6e10 ns a minute it gives 307445734 whole
// minutes.
TEST(Wording, TimeAgoCountsWholeMinutes) {
  // The 90-minute row reaches back 5400 s from a clock at 5000 s, so its start time is -400 s.
  // Negative times must work like any others.
  constexpr localsend::SteadyNanos now = 5000 * kSecond;
  struct Case {
    localsend::SteadyNanos ago;
    const char* en;
    const char* zh;
  };
  // Minutes are cut, not rounded: 119 s is still "1 min ago". There is no larger unit, so an hour
  // and a half stays "90 min ago", and a time in the future reads as "just now" instead of a
  // negative age.
  const Case cases[] = {
      {0, "just now", "刚才"},
      {59 * kSecond, "just now", "刚才"},
      {60 * kSecond, "1 min ago", "1 分钟前"},
      {119 * kSecond, "1 min ago", "1 分钟前"},
      {90 * 60 * kSecond, "90 min ago", "90 分钟前"},
      {-120 * kSecond, "just now", "刚才"},  // a time after now
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wording("en").timeAgo(now - c.ago, now), c.en) << c.ago;
    EXPECT_EQ(Wording("zh-CN").timeAgo(now - c.ago, now), c.zh) << c.ago;
  }
  // Times far apart must not overflow.
  EXPECT_EQ(Wording("en").timeAgo(std::numeric_limits<localsend::SteadyNanos>::min(),
                                  std::numeric_limits<localsend::SteadyNanos>::max()),
            "307445734 min ago");
}

TEST(Wording, ShortenedCleansAndCutsNames) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, because one row holds a NUL that would end a C string
    // early.
    std::string text;
    // The limit counts UTF-16 units of the name, and the ellipsis comes on top of it: "abcdef"
    // with 5 gives five letters and "…".
    std::size_t n;
    std::string expected;
  };
  // Direction marks and invisible characters each become one "_", so they leave a visible trace.
  // Control characters, C1 ones included, become a space, while U+00A0 just after the C1 range
  // stays. An emoji outside the basic plane takes two units and is never halved: "abc" plus one
  // needs 5, so with 4 the emoji goes whole and "abc…" remains. Some literals are split in two
  // because a hex escape takes in all hex digits that follow it: "\x7fe" would be read as one
  // escape.
  const Case cases[] = {
      {"right-to-left override", "evil\u202Etxt.exe", 20, "evil_txt.exe"},
      {"every direction mark", "\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u061C", 20,
       "____________"},
      {"invisible format characters", "\u200B\u200C\u200D\u2028\u2029\u2060\u2061\u2062\u2063\u2064\uFEFF", 20,
       "___________"},
      {"a zero-width space cannot hide in a name", "Legit\u200Bpeer", 20, "Legit_peer"},
      {"neighbours of the marks stay", "\u200A\u2027\u202F\u205F\u2065\u206A", 20,
       "\u200A\u2027\u202F\u205F\u2065\u206A"},
      {"C1 controls",
       "e\xc2\x9b"
       "31m\xc2\x80\xc2\x9f\xc2\xa0",
       20, "e 31m  \xc2\xa0"},
      // The text holds a NUL, so its length is given.
      {"control characters",
       std::string("a\tb\nc\rd\x7f"
                   "e\x01"
                   "\0"
                   "f",
                   12),
       20, "a b c d e  f"},
      {"exactly n units", "abcde", 5, "abcde"},
      {"one unit over", "abcdef", 5, "abcde…"},
      {"Chinese counts one unit each", "一二三四五六", 4, "一二三四…"},
      {"surrogate pair across the cut", "abc\U0001F600", 4, "abc…"},
      {"surrogate pair just fits", "abc\U0001F600", 5, "abc\U0001F600"},
      {"surrogate pair before the cut", "ab\U0001F600cd", 4, "ab\U0001F600…"},
      {"ill-formed bytes",
       "a\xFF"
       "b",
       20,
       "a\uFFFD"
       "b"},
      {"cut to nothing", "abc", 0, "…"},
  };
  for (const Case& c : cases) {
    // The failure message prints the row's description, since many of the texts hold characters
    // that cannot be seen in a log.
    EXPECT_EQ(localsend::shortened(c.text, c.n), c.expected) << c.what;
  }
}

TEST(Wording, ToastTitleTrimsAndShortensTheName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The name is trimmed and then held to 20 units: twenty digits pass unchanged, and a
  // twenty-first is replaced by "…". Direction marks are replaced as in shortened. An empty name
  // still leaves the separator at the end of the title.
  const Case cases[] = {
      {"Phone", "Received 2 files · Phone"},
      {" \t\r\nPhone \n", "Received 2 files · Phone"},
      {"12345678901234567890", "Received 2 files · 12345678901234567890"},
      {"123456789012345678901", "Received 2 files · 12345678901234567890…"},
      {"Bob\u202Egpj.exe", "Received 2 files · Bob_gpj.exe"},
      {"", "Received 2 files · "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localsend::toastTitle("Received 2 files", c.name), c.expected) << c.name;
  }
}

TEST(Wording, SendOutcomeTextForEveryKind) {
  using Kind = SendOutcome::Kind;
  using FollowUp = SendOutcomeText::FollowUp;
  struct Case {
    const char* locale;
    Kind kind;
    // tooSoon is listed with both values, because waiting after a delivered text and waiting after
    // a refusal are worded differently.
    bool text;
    // For an interrupted send the title uses this as the number of files that went before the
    // stop; for a sent one it is the number the other side took.
    std::uint64_t files;
    std::uint64_t bytes;
    const char* title;
    const char* subtitle;
    FollowUp followUp;
    const char* actionTitle;
  };
  // The subtitle is a detail, " · " and what Enter does. With 0 bytes a sent row has no detail,
  // and then the separator goes too. A delivered text shows no size although its row gives 5
  // bytes. The follow-up must agree with the wording: most rows resend, but wrongDevice searches
  // again and tooManyFiles only dismisses, and the subtitle and action title change with them.
  const Case cases[] = {
      {"en", Kind::sent, false, 3, 2048, "Laptop took 3 files", "2 KB · Enter sends it once more", FollowUp::resend,
       "Send once more"},
      {"zh", Kind::sent, false, 3, 2048, "Laptop 收下了 3 个文件", "2 KB · Enter 再发一次", FollowUp::resend,
       "再发一次"},
      {"en", Kind::sent, false, 1, 0, "Laptop took 1 file", "Enter sends it once more", FollowUp::resend,
       "Send once more"},
      {"zh", Kind::sent, false, 1, 0, "Laptop 收下了 1 个文件", "Enter 再发一次", FollowUp::resend, "再发一次"},
      {"en", Kind::textDelivered, true, 1, 5, "Laptop got the text", "Enter sends it once more", FollowUp::resend,
       "Send once more"},
      {"zh", Kind::textDelivered, true, 1, 5, "Laptop 收到了文字", "Enter 再发一次", FollowUp::resend, "再发一次"},
      {"en", Kind::declined, false, 2, 10, "Laptop declined", "They said no · Enter sends it again", FollowUp::resend,
       "Send again"},
      {"zh", Kind::declined, false, 2, 10, "Laptop 没有接收", "对方点了拒绝 · Enter 重发", FollowUp::resend, "重发"},
      {"en", Kind::busy, false, 2, 10, "Laptop is busy", "It is receiving something else · Enter sends it again",
       FollowUp::resend, "Send again"},
      {"zh", Kind::busy, false, 2, 10, "Laptop 正忙", "对方正在收别的文件 · Enter 重发", FollowUp::resend, "重发"},
      {"en", Kind::noAnswer, false, 2, 10, "No answer from Laptop",
       "Nobody accepted in 3 minutes · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::noAnswer, false, 2, 10, "Laptop 没有回应", "3 分钟没人点接收 · Enter 重发", FollowUp::resend,
       "重发"},
      {"en", Kind::pinNotGiven, false, 2, 10, "Not sent to Laptop: it wants a PIN",
       "No PIN was typed · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::pinNotGiven, false, 2, 10, "没有发给 Laptop：对方要密码", "没有输入密码 · Enter 重发",
       FollowUp::resend, "重发"},
      {"en", Kind::tooManyPins, false, 2, 10, "Laptop says too many PINs were wrong",
       "Wait a while · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::tooManyPins, false, 2, 10, "Laptop 说密码错了太多次", "等一会儿 · Enter 重发", FollowUp::resend,
       "重发"},
      {"en", Kind::unreachable, false, 2, 10, "Could not reach Laptop",
       "Is LocalSend still open there? · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::unreachable, false, 2, 10, "连不上 Laptop", "对方还开着 LocalSend 吗？ · Enter 重发",
       FollowUp::resend, "重发"},
      {"en", Kind::wrongDevice, false, 2, 10, "Not sent to Laptop: another device is there now",
       "Nothing was sent, to be safe · Enter looks again", FollowUp::search, "Look again"},
      {"zh", Kind::wrongDevice, false, 2, 10, "没有发给 Laptop：那个地址上现在是别的设备",
       "为了安全没有发 · Enter 再找一次", FollowUp::search, "再找一次"},
      {"en", Kind::interrupted, false, 4, 10, "Not all sent: 4 went, then it stopped",
       "Cancelled there, or the network dropped · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::interrupted, false, 4, 10, "没发完：发了 4 个就断了", "对方取消了，或者网络断了 · Enter 重发",
       FollowUp::resend, "重发"},
      {"en", Kind::tooSoon, true, 1, 10, "Laptop just got a text; wait a few seconds",
       "In a few seconds · Enter sends it again", FollowUp::resend, "Send again"},
      {"zh", Kind::tooSoon, true, 1, 10, "Laptop 刚收到过文字，等几秒再发", "过几秒 · Enter 重发", FollowUp::resend,
       "重发"},
      {"en", Kind::tooSoon, false, 2, 10, "Laptop just said no; wait a moment", "In a moment · Enter sends it again",
       FollowUp::resend, "Send again"},
      {"zh", Kind::tooSoon, false, 2, 10, "Laptop 刚拒绝过，等一会儿再发", "过一会儿 · Enter 重发", FollowUp::resend,
       "重发"},
      {"en", Kind::noRoom, false, 2, 10, "No room on Laptop",
       "Not enough space there, or where it saves cannot be reached · Enter sends it again", FollowUp::resend,
       "Send again"},
      {"zh", Kind::noRoom, false, 2, 10, "Laptop 存不下", "对方空间不够，或者保存位置不可用 · Enter 重发",
       FollowUp::resend, "重发"},
      {"en", Kind::tooManyFiles, false, 20000, 10, "Laptop takes fewer files at once",
       "Send them in a few goes, fewer each time · Enter: OK", FollowUp::dismiss, "OK"},
      {"zh", Kind::tooManyFiles, false, 20000, 10, "Laptop 一次收不了这么多文件",
       "分几次发，每次少选一些 · Enter 知道了", FollowUp::dismiss, "知道了"},
  };
  for (const Case& c : cases) {
    // Locale and kind together name the failing row, except for tooSoon, which has two rows in
    // each language.
    SCOPED_TRACE(std::string(c.locale) + " " + localsend::sendOutcomeKindName(c.kind));
    SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.text = c.text;
    outcome.device = "Laptop";
    outcome.files = c.files;
    outcome.bytes = c.bytes;
    SendOutcomeText text = Wording(c.locale).sendOutcomeText(outcome);
    // Each kind in the table leaves a row. The kinds that must not are checked on their own in
    // SendsThatLeaveNoRowAreNotShown.
    EXPECT_TRUE(text.shown);
    EXPECT_EQ(text.title, c.title);
    EXPECT_EQ(text.subtitle, c.subtitle);
    EXPECT_EQ(text.followUp, c.followUp);
    EXPECT_EQ(text.actionTitle, c.actionTitle);
  }
}

// This name is longer than the 20 units at which toastTitle cuts, so a shared shortening step
// would show up here as an ellipsis in the title.
TEST(Wording, SendOutcomeTextKeepsTheDeviceNameWhole) {
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::declined;
  outcome.device = "A very long device name of thirty-nine";
  EXPECT_EQ(Wording("en").sendOutcomeText(outcome).title, "A very long device name of thirty-nine declined");
}

TEST(Wording, SendsThatLeaveNoRowAreNotShown) {
  // The two casts pass numbers in place of named kinds. They must end in the same "not shown"
  // result, so a lookup by kind has to cope with a value on either side of its range.
  const SendOutcome::Kind kinds[] = {SendOutcome::Kind::cancelled, SendOutcome::Kind::nothingToSend,
                                     static_cast<SendOutcome::Kind>(SendOutcome::kKindCount),
                                     static_cast<SendOutcome::Kind>(-1)};
  for (SendOutcome::Kind kind : kinds) {
    SendOutcome outcome;
    outcome.kind = kind;
    outcome.device = "Laptop";
    for (const char* locale : {"en", "zh"}) {
      // Only the shown flag is compared. The title and the other members are not checked for an
      // outcome without a row.
      EXPECT_FALSE(Wording(locale).sendOutcomeText(outcome).shown) << locale << " " << static_cast<int>(kind);
    }
  }
}

}  // namespace
