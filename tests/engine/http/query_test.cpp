// Query strings and percent-coding.
#include "engine/http/query.h"

#include <gtest/gtest.h>

namespace localsend::http {
namespace {

// Checks percentDecode, percentEncode and parseQuery through tables of plain strings. Decoding is
// lenient: an incomplete or non-hex escape stays as it stands, so in "%%41" the first percent sign
// is kept and the rest becomes "A".
TEST(PercentDecode, Cases) {
  const std::pair<const char*, std::string> table[] = {
      {"%41", "A"},
      {"%4a%4A", "JJ"},
      {"a+b", "a b"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"%%41", "%A"},
      {"%00x", std::string("\0x", 2)},
      {"%E4%BD%A0", "\xE4\xBD\xA0"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [text, expected] : table) EXPECT_EQ(percentDecode(text), expected) << text;
}

TEST(PercentEncode, KeepsUnreservedAndUpperCasesTheRest) {
  EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percentEncode("a b+c/%"), "a%20b%2Bc%2F%25");
  EXPECT_EQ(percentEncode("\xE4\xBD\xA0\xff"), "%E4%BD%A0%FF");
  EXPECT_EQ(percentEncode(std::string("\0", 1)), "%00");
}

TEST(PercentCoding, DecodeUndoesEncodeForEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  // Plus signs survive only because encoding writes them as %2B; a bare one decodes to a space.
  EXPECT_EQ(percentDecode(percentEncode(all)), all);
}

TEST(ParseQuery, Cases) {
  using Map = std::map<std::string, std::string>;
  // Pairs are split before decoding, at the first equals sign. A later duplicate replaces the
  // earlier value, and empty pieces are dropped.
  const std::pair<const char*, Map> table[] = {
      {"a=1&a=2&&b", Map{{"a", "2"}, {"b", ""}}},
      {"sessionId=abc&fileId=f%201&token=t%2Bx", Map{{"fileId", "f 1"}, {"sessionId", "abc"}, {"token", "t+x"}}},
      {"k=v=w", Map{{"k", "v=w"}}},
      {"=v", Map{{"", "v"}}},
      {"a+b=c+d", Map{{"a b", "c d"}}},
      {"", Map{}},
      {"&&&", Map{}},
  };
  for (const auto& [query, expected] : table) EXPECT_EQ(parseQuery(query), expected) << query;
}

}  // namespace
}  // namespace localsend::http
