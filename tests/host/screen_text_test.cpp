// Text fitted to terminal columns, the clipboard escape, and the JSON of effects and
// rows as the host reads them: pure functions, walked as tables.
#include <gtest/gtest.h>

#include "host/effects.h"
#include "host/line_buffer.h"
#include "host/rows.h"
#include "host/terminal_clipboard.h"
#include "host/terminal_text.h"

namespace ferrolan_term {
namespace {

using base::Json;

// Like a terminal in a UTF-8 locale: CJK takes two columns, combining marks none,
// private-use characters cannot be shown.
int terminalColumns(char32_t c) {
  if (c >= 0x4E00 && c <= 0x9FFF) return 2;
  if (c >= 0x0300 && c <= 0x036F) return 0;
  // -1 is what wcwidth gives for a character that cannot be printed; the table expects "?" in its
  // place.
  if (c >= 0xE000 && c <= 0xF8FF) return -1;
  return 1;
}

TEST(TerminalText, FitsTextToColumnsCountingWideCharacters) {
  struct Case {
    const char* text;
    int columns;
    const char* head;
    const char* tail;
  };
  // Each text is cut twice, keeping its beginning and then its end. A wide character is never
  // split: "中文字" in 5 columns keeps two characters and leaves a column unused. Control characters
  // become spaces, invisible and direction characters "_", and a broken byte U+FFFD. Some literals
  // are in two pieces because a \x escape swallows every hex digit after it, so the "c1" after
  // "\x9b" would join the escape.
  const Case cases[] = {
      {"hello", 10, "hello", "hello"},
      {"hello", 3, "hel", "llo"},
      {"中文字", 5, "中文", "文字"},
      {"中文字", 1, "", ""},
      {"a中", 2, "a", "中"},
      {"e\u0301x", 2, "e\u0301x", "e\u0301x"},
      {"tab\there\nline\x1b[31m", 40, "tab here line [31m", "tab here line [31m"},
      {"\xc2\x9b"
       "c1",
       10, " c1", " c1"},
      {"Legit\u200Bpeer\u202E\uFEFF\u2028", 20, "Legit_peer___", "Legit_peer___"},
      {"\xc2\x9d"
       "52;c;x\xc2\x9c\x7f",
       20, " 52;c;x  ", " 52;c;x  "},
      {"\xee\x80\x80"
       "p",
       10, "?p", "?p"},
      {"\xff"
       "x",
       10,
       "\xef\xbf\xbd"
       "x",
       "\xef\xbf\xbd"
       "x"},
      {"", 5, "", ""},
      {"abc", 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headColumns(c.text, c.columns, terminalColumns), c.head) << c.text << " in " << c.columns;
    EXPECT_EQ(tailColumns(c.text, c.columns, terminalColumns), c.tail) << c.text << " in " << c.columns;
  }
}

TEST(TerminalText, TextWiderThanTheColumnsIsCutAtAWordWithAnEllipsis) {
  struct Case {
    const char* text;
    int columns;
    const char* fitted;
  };
  // The ellipsis counts towards the columns. In 10, "hello world" has room for "hello wor" beside
  // it and falls back to the space, giving "hello…". A cut may also come after "/" or "-":
  // "well-known name" in 9 has room for "well-kno" and ends as "well-…".
  const Case cases[] = {
      {"hello world", 11, "hello world"},  // fits: nothing cut
      {"hello world", 10, "hello…"},
      {"hello world", 6, "hello…"},  // the word ends where the room does
      {"hello world", 5, "hell…"},   // one word longer than the room: cut by columns
      {"Send the text to Peer", 15, "Send the text…"},
      {"Waiting for Peer · Cancel", 20, "Waiting for Peer…"},  // no separator left dangling
      {"    longsubtitle", 10, "    longs…"},                  // an indent is no word
      {"/home/user/photos/beach.jpg", 20, "/home/user/photos/…"},
      {"well-known name", 9, "well-…"},
      {"发给 Peer：文字「你好」", 12, "发给 Peer：…"},  // a cut between wide characters, never inside one
      {"中文中文中文", 7, "中文中…"},
      {"中文中文中文", 6, "中文…"},
      {"cafe\u0301 au lait", 7, "cafe\u0301…"},  // the mark stays on its letter
      {"abcdef\u0301g", 7, "abcdef\u0301g"},
      {"abcdefg\u0301h", 7, "abcdef…"},
      {"ab", 1, "…"},
      {"ab", 0, ""},
      {"a\x1b[2Jb c d", 8, "a [2Jb…"},  // controls never reach the terminal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitAtWord(c.text, c.columns, terminalColumns), c.fitted) << c.text << " in " << c.columns;
  }
}

TEST(TerminalText, WrapsTheTextsOwnLinesAndStopsAtTheMostLines) {
  // The empty line between the two breaks is kept as a line of its own.
  EXPECT_EQ(wrapColumns("abcdef\n\nxy", 4, terminalColumns, 10), (std::vector<std::string>{"abcd", "ef", "", "xy"}));
  // Two wide characters fill 4 of the 5 columns; a third would need 6, so it starts the next line.
  EXPECT_EQ(wrapColumns("中文中文", 5, terminalColumns, 10), (std::vector<std::string>{"中文", "中文"}));
  // The last argument caps the lines returned. The rest, "ghij" and "k", is dropped without a
  // mark.
  EXPECT_EQ(wrapColumns("abcdefghij\nk", 3, terminalColumns, 2), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(wrapColumns("a\nb\nc", 3, terminalColumns, 2), (std::vector<std::string>{"a", "b"}));
  // Nothing fits in zero columns, so there are no lines at all, not even empty ones.
  EXPECT_TRUE(wrapColumns("abc", 0, terminalColumns, 5).empty());
  // A preview of a peer's text: its lines stay, nothing in them acts on the terminal.
  EXPECT_EQ(wrapColumns("hi\x1b[2J\r\n\xc2\x9b"
                        "1m\u202Eok\u200B",
                        20, terminalColumns, 10),
            (std::vector<std::string>{"hi [2J ", " 1m_ok_"}));
  // A text of megabytes costs no more than the lines shown.
  EXPECT_EQ(wrapColumns(std::string(8 << 20, 'x'), 80, terminalColumns, 3).size(), 3u);
}

TEST(TerminalClipboard, Osc52CarriesTheTextInBase64) {
  // Covers each length of the last group: one byte left over pads with "==", two with "=", three
  // with nothing. "\xff\xfe" has bytes above 0x7F, which must be read as unsigned to give "//4=".
  const std::pair<const char*, const char*> cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                                                       {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& [text, encoded] : cases) EXPECT_EQ(base64(text), encoded) << text;
  EXPECT_EQ(osc52Sequence("中"), "\x1b]52;c;5Lit\a");
  // Whatever the copied text holds, the only control bytes written are the sequence's own.
  const std::string hostile = osc52Sequence("x\x1b[201~\x07\x1b\\\xc2\x9c\n");
  // The opening is 7 bytes and the closing BEL one, so a shorter result could not hold both, and
  // the checks below would look in the wrong places.
  ASSERT_GE(hostile.size(), 8u);
  EXPECT_EQ(hostile.substr(0, 7), "\x1b]52;c;");
  EXPECT_EQ(hostile.back(), '\a');
  // Searches from just after the opening for the first byte outside the base64 alphabet. It must
  // be the last byte, the BEL; a control character let through from the text would be found
  // sooner.
  EXPECT_EQ(hostile.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 7),
            hostile.size() - 1);
}

TEST(LineBuffer, CutsLinesAcrossChunksAndDropsOverlongOnesWhole) {
  // The limit is 8 bytes a line, not counting the line break. The buffer keeps an unfinished line
  // between calls, so each check depends on the ones before it.
  LineBuffer buffer(8);
  EXPECT_EQ(buffer.add("ab"), std::vector<std::string>{});
  // Completes the "ab" held from the last call and drops the "\r" before the break. "f" has no
  // break yet, so it is held back.
  EXPECT_EQ(buffer.add("c\r\nde\nf"), (std::vector<std::string>{"abc", "de"}));
  EXPECT_EQ(buffer.add("1234567"), std::vector<std::string>{});
  // With the held "f1234567" the line grows to 10 bytes, over the limit. It is dropped whole, not
  // cut short, and reading resumes at the next line, "ok".
  EXPECT_EQ(buffer.add("89\nok\n"), std::vector<std::string>{"ok"});
  EXPECT_EQ(buffer.dropped(), 1u);
  // Exactly 8 bytes is still within the limit.
  EXPECT_EQ(buffer.add("12345678\n"), std::vector<std::string>{"12345678"});
  EXPECT_EQ(buffer.add(std::string(100, 'x')), std::vector<std::string>{});
  // These 200 bytes over two calls are one overlong line, so the count rises by one only. The
  // empty line after it is a real line and is returned.
  EXPECT_EQ(buffer.add(std::string(100, 'x') + "\n\n"), std::vector<std::string>{""});
  EXPECT_EQ(buffer.dropped(), 2u);
}

TEST(Effects, AreReadInOrderWithWhatEachCarries) {
  std::optional<Json> effects = Json::parse(R"([
      {"type":"copy","text":"c"}, {"type":"notify","text":"n"}, {"type":"hide"}, {"type":"keep"},
      {"type":"replace","items":[{"id":"r","title":"R"}]}, {"type":"open","path":"/tmp/f"},
      {"type":"open","url":"https://example.org/"}, {"type":"open","url":"rendalo:settings"},
      {"type":"setQuery","text":"ls hi"}, {"type":"dance"}, 7, {"type":"open"}])");
  ASSERT_TRUE(effects.has_value());
  std::vector<Effect> read = effectsFromJson(*effects);
  struct Expected {
    Effect::Kind kind;
    const char* text;
  };
  // Eleven entries for twelve in the list: the bare 7 is no object and is skipped. An unknown type
  // is kept with its name as text, and so is an "open" that has neither path nor url. The settings
  // address gets a kind of its own and carries no text.
  const Expected expected[] = {
      {Effect::Kind::copy, "c"},
      {Effect::Kind::notify, "n"},
      {Effect::Kind::hide, ""},
      {Effect::Kind::keep, ""},
      {Effect::Kind::replace, ""},
      {Effect::Kind::openPath, "/tmp/f"},
      {Effect::Kind::openUrl, "https://example.org/"},
      {Effect::Kind::openSettings, ""},
      {Effect::Kind::setQuery, "ls hi"},
      {Effect::Kind::unknown, "dance"},
      {Effect::Kind::unknown, "open"},
  };
  // Stops the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(read.size(), std::size(expected));
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].kind, expected[i].kind) << i;
    EXPECT_EQ(read[i].text, expected[i].text) << i;
  }
  // A replacement's rows stay as JSON in items, which is why its text is empty above.
  EXPECT_EQ(read[4].items.dump(), R"([{"id":"r","title":"R"}])");
  EXPECT_TRUE(effectsFromJson(Json("not a list")).empty());
}

TEST(Effects, SetQueryKeepsWhatFollowsTheKeyword) {
  struct Case {
    const char* query;
    const char* typed;
  };
  // Just one space after the keyword is removed, so "ls  two" keeps its second space. The keyword
  // must stand alone: "lsx" comes back unchanged, as does a query for another keyword.
  const Case cases[] = {
      {"ls ", ""},
      {"ls", ""},
      {"ls hello", "hello"},
      {"ls  two", " two"},
      {"lsx", "lsx"},
      {"other x", "other x"},
      {"", ""},
      {"ls 中文", "中文"},
  };
  for (const Case& c : cases) EXPECT_EQ(typedTextOf(c.query, "ls"), c.typed) << c.query;
}

TEST(Rows, AreReadFromTheAnswerWithSymbolsForTheirIcons) {
  std::optional<Json> items = Json::parse(R"([
      {"id":"a","title":"A","subtitle":"s","subtitleAway":"w","icon":"glyph:U+E8EA",
       "preview":{"text":"p"},"actions":[{"id":"go","title":"Go","key":"Enter"},{"id":"alt","title":"Alt","key":"Ctrl+Enter"}],
       "data":{"fp":"x"}},
      "not a row", {"id":"b","title":"B","icon":"glyph:U+1234"}, {"id":"c","title":"C"}])");
  ASSERT_TRUE(items.has_value());
  std::vector<Row> rows = rowsFromJson(*items, 10);
  // Four items give three rows, because the bare string is skipped, so "b" is rows[1].
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].symbol, "▯");
  EXPECT_EQ(rows[0].preview, "p");
  EXPECT_EQ(rows[0].subtitleAway, "w");
  // The row keeps its whole JSON, including "data", which no other check here reads.
  EXPECT_EQ(rows[0].json.dump(), (*items).items()[0].dump());
  ASSERT_NE(actionForKey(rows[0], "Ctrl+Enter"), nullptr);
  EXPECT_EQ(actionForKey(rows[0], "Ctrl+Enter")->id, "alt");
  // A row without actions gives a null pointer, so a caller has to check before using the result.
  EXPECT_EQ(actionForKey(rows[1], "Enter"), nullptr);
  // An icon that is not in the table gets a bullet, while a row with no icon gets a blank.
  EXPECT_EQ(rows[1].symbol, "•");
  EXPECT_EQ(rows[2].symbol, " ");
  // The limit counts rows, not items: the skipped string comes second, yet two rows are still
  // returned.
  EXPECT_EQ(rowsFromJson(*items, 2).size(), 2u);

  const std::pair<const char*, const char*> glyphs[] = {
      {"glyph:U+E7BA", "!"}, {"glyph:U+E946", "i"}, {"glyph:U+E896", "↓"}, {"glyph:U+E8BD", "✉"},
      {"glyph:U+E8B7", "▣"}, {"glyph:U+E724", "↑"}, {"glyph:U+E721", "⌕"}, {"glyph:U+E8A5", "+"},
      {"glyph:U+E8EA", "▯"}, {"glyph:U+E774", "◎"}, {"glyph:U+E968", "▤"}, {"glyph:U+E7F4", "▭"},
  };
  for (const auto& [icon, symbol] : glyphs) EXPECT_EQ(iconSymbol(icon), symbol) << icon;
}

}  // namespace
}  // namespace ferrolan_term
