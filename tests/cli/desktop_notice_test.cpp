// What a desktop notification of a receive says, fed from tables: a peer's text and
// name made safe for a server that reads markup, the cuts that never split a
// character or an entity, the folder shown from the home, the language from the
// locale variables, and which receives make a notice at all.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "cli/desktop_notice.h"

namespace ferrolan_cli {
namespace {

using Kind = localsend::ReceiveOutcome::Kind;

// Joins times copies of part, so a case can sit right at a length limit without a long literal. A
// part may take several bytes: 401 copies of "é" make 802 bytes but 401 code points.
std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Runs noticeBody over a table and checks two things: the exact text, and that the result still
// holds whole characters after cleaning and cutting.
TEST(DesktopNotice, PeerTextBecomesABodyWithoutMarkupControlsOrBrokenCharacters) {
  struct Case {
    std::string text;
    std::string body;
  };
  // Twelve numbered lines with no newline after the last. The expected body stops after "10" and
  // ends with "…", which pins the limit on lines apart from the limit on characters.
  std::string numbered;
  for (int line = 1; line <= 12; ++line) numbered += std::to_string(line) + (line < 12 ? "\n" : "");
  // The third text has an explicit length of 10 because it holds a NUL that would otherwise end
  // the literal. Its escape byte goes but the printable "[2J" stays. In the 399 "a" plus "&&" case
  // the text has 401 code points, so the cut keeps 400 and the one "&" left becomes "&amp;" after
  // that.
  const Case cases[] = {
      {"<b>bold</b> & <a href=\"https://x\">link</a>",
       "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=\"https://x\"&gt;link&lt;/a&gt;"},
      {"&amp;", "&amp;amp;"},
      {std::string("a\x1b[2Jb\x07\0c\x7f", 10), "a[2Jbc"},
      {"csi\xC2\x9Bhere", "csihere"},
      {"one\r\ntwo\tthree", "one\ntwo three"},
      {"abc\xFF", "abc\xEF\xBF\xBD"},
      {"\u202Eevil\u200Bname", "_evil_name"},
      // Cut by code points, after the cleaning, and an entity is never split.
      {repeated("é", 401), repeated("é", 400) + "…"},
      {repeated("a", 399) + "&&", repeated("a", 399) + "&amp;…"},
      {repeated("😀", 400), repeated("😀", 400)},
      {repeated("\x01", 500) + "kept", "kept"},
      {numbered, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string body = noticeBody(c.text);
    EXPECT_EQ(body, c.body);
    // Cleaning the finished body again must change nothing; a cut through the middle of a
    // character would show up here.
    EXPECT_EQ(base::cleanUtf8(body), body);
  }
}

// Unlike a body, a name gets look-alike characters instead of entities, and a newline in it turns
// into a space. 41 characters are cut to 40 and "…".
TEST(DesktopNotice, PeerNameBecomesOneTrimmedLineWithLookAlikesForMarkup) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"  <i>Eve</i> & co  ", "‹i›Eve‹/i› ＆ co"},
      {"two\nlines\x1b]0;title\x07", "two lines]0;title"},
      {repeated("名", 41), repeated("名", 40) + "…"},
      {"Alice", "Alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(noticeName(c.name), c.shown);
  }
}

TEST(DesktopNotice, FolderReadsFromTheHome) {
  struct Case {
    std::string folder;
    std::string home;
    std::string shown;
  };
  // The home has to match whole path parts: "/home/alice" starts with the letters of "/home/al"
  // but is not inside it. A slash at the end of the home makes no difference, and a home of "/"
  // shortens nothing.
  const Case cases[] = {
      {"/home/al/Downloads", "/home/al", "~/Downloads"},
      {"/home/al", "/home/al/", "~"},
      {"/home/alice/Downloads", "/home/al", "/home/alice/Downloads"},
      {"/srv/inbox", "", "/srv/inbox"},
      {"/srv/inbox", "/", "/srv/inbox"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownFolder(c.folder, c.home), c.shown) << c.folder << " in " << c.home;
  }
}

// Builds an outcome from Alice with saved paths f0, f1 and so on. The byte count stays 9 whatever
// saved is, and the "&" in the folder shows whether the body escapes it.
localsend::ReceiveOutcome outcomeOf(Kind kind, std::size_t saved, std::int32_t missing) {
  localsend::ReceiveOutcome outcome;
  outcome.kind = kind;
  outcome.sender.alias = "Alice";
  for (std::size_t i = 0; i < saved; ++i) outcome.files.push_back(u"/home/al/R&D/f" + base::toWide(std::to_string(i)));
  outcome.bytes = 9;
  outcome.folder = u"/home/al/R&D";
  outcome.missing = missing;
  return outcome;
}

TEST(DesktopNotice, TextsAndFileSetsAreAnnouncedInBothLanguages) {
  struct Case {
    localsend::ReceiveOutcome outcome;
    bool chinese;
    std::string summary;
    std::string body;
  };
  // When no file was saved, as in the last case, the body names no folder.
  const Case cases[] = {
      {outcomeOf(Kind::done, 2, 0), false, "Received 2 files from Alice", "9 B, saved in ~/R&amp;D"},
      {outcomeOf(Kind::done, 2, 0), true, "收到了 2 个文件，来自 Alice", "共 9 B，存在「~/R&amp;D」"},
      // A done outcome that misses files reads as incomplete.
      {outcomeOf(Kind::done, 1, 1), false, "Not all files arrived from Alice",
       "1 arrived, 1 did not (cancelled, or the network dropped). The partial ones were deleted\nSaved in ~/R&amp;D"},
      {outcomeOf(Kind::incomplete, 0, 2), true, "没收完文件，来自 Alice",
       "收到 0 个，2 个没收完（对方取消了，或者网络断了）。没收完的已删除"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    const std::optional<DesktopNotice> notice = outcomeNotice(c.outcome, c.chinese, "/home/al");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->summary, c.summary);
    EXPECT_EQ(notice->body, c.body);
  }
  // These kinds get one saved and one missing file, so the absence of a notice comes from the kind
  // and not from empty counts.
  for (Kind kind :
       {Kind::declinedHere, Kind::unanswered, Kind::cancelledThere, Kind::stoppedHere, Kind::noSpace, Kind::noFolder}) {
    EXPECT_FALSE(outcomeNotice(outcomeOf(kind, 1, 1), false, "/home/al")) << localsend::outcomeKindName(kind);
  }

  localsend::TextMessage text;
  text.sender.alias = "Alice";
  text.text = "see <this>";
  // The language changes the summary alone; the peer's text comes out the same in both.
  for (bool chinese : {false, true}) {
    const std::optional<DesktopNotice> notice = textNotice(text, chinese);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->summary, chinese ? "Alice 发来的文字" : "Text from Alice");
    EXPECT_EQ(notice->body, "see &lt;this&gt;");
  }
}

}  // namespace
}  // namespace ferrolan_cli
