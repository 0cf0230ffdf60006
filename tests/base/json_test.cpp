// The JSON reader and writer at the edges that matter: depth, escapes and surrogates,
// the number forms strtod takes, control characters, failure texts with positions,
// U+FFFD for ill-formed UTF-8, number formatting and key order. Then the value's
// sharing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json.h"

namespace {

using base::Json;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, ReaderAndWriterEdgeCases) {
  struct Case {
    std::string input;
    std::string dump;   // the compact text of what was read, when it was read
    std::string error;  // the failure text, when it was not
  };
  const std::string emoji = "\xF0\x9F\x98\x80", replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      // Whole texts.
      {"", "", "unexpected character at 0"},
      {" \t\r\n", "", "unexpected character at 4"},
      {" {} ", "{}", ""},
      {"[]", "[]", ""},
      {"[1,2]x", "", "trailing characters at 5"},
      {"nullx", "", "trailing characters at 4"},
      {"tru", "", "unexpected character at 0"},
      {"\f1", "", "unexpected character at 0"},
      // Depth: 65 arrays are read, the 66th is too deep.
      {nested(65), nested(65), ""},
      {nested(66), "", "nested too deep at 65"},
      {"{\"a\":" + nested(64) + "}", "{\"a\":" + nested(64) + "}", ""},
      {"{\"a\":" + nested(65) + "}", "", "nested too deep at 69"},
      // Arrays and objects.
      {"[1,]", "", "unexpected character at 3"},
      {"[1 2]", "", "expected , or ] at 3"},
      {"[1", "", "expected , or ] at 2"},
      {"{1:2}", "", "expected a key at 1"},
      {"{\"a\" 1}", "", "expected : at 5"},
      {"{\"a\":1", "", "expected , or } at 6"},
      {"{\"a\":1,}", "", "expected a key at 7"},
      {"{\"b\":1,\"a\":2,\"a\":3}", "{\"a\":3,\"b\":1}", ""},  // the last duplicate wins
      {" [ 1 , { \"k\" : [ ] } ] ", "[1,{\"k\":[]}]", ""},
      // Numbers: exactly what strtod takes whole from the scanned bytes.
      {"01", "1", ""},
      {"1.", "1", ""},
      {"-.5", "-0.5", ""},
      {"-0", "0", ""},
      {"1E2", "100", ""},
      {"2.5e-1", "0.25", ""},
      {"1e", "", "bad number at 2"},
      {"1-2", "", "bad number at 3"},
      {"--1", "", "bad number at 3"},
      {"-", "", "bad number at 1"},
      {"1e400", "", "bad number at 5"},
      {"[1,1e400]", "", "bad number at 8"},
      {"+1", "", "unexpected character at 0"},
      {".5", "", "unexpected character at 0"},
      {"0x10", "", "trailing characters at 1"},
      {"nan", "", "unexpected character at 0"},
      // Strings, escapes and surrogates.
      {R"("\/\b\f\n\r\t\"\\")", R"("/\u0008\u000c\n\r\t\"\\")", ""},
      {R"("\u00e9\u00C9")", "\"\xC3\xA9\xC3\x89\"", ""},
      {R"("\u0000")", R"("\u0000")", ""},
      {R"("\ud83d\ude00")", "\"" + emoji + "\"", ""},
      {R"("\ud83dx")", "\"" + replacement + "x\"", ""},
      {R"("\ud83d")", "\"" + replacement + "\"", ""},
      {R"("\ude00")", "\"" + replacement + "\"", ""},
      {R"("\ud83d\u0041")", "", "bad surrogate pair at 13"},
      {R"("\ud83d\ud83d")", "", "bad surrogate pair at 13"},
      {R"("\ud83d\u00")", "", "bad surrogate pair at 9"},
      {R"("\u12")", "", "bad \\u escape at 3"},
      {R"("\u12G4")", "", "bad \\u escape at 3"},
      {R"("\x")", "", "bad escape at 3"},
      {"\"abc", "", "unterminated string at 4"},
      {"\"ab\\", "", "unterminated escape at 4"},
      {"\"a\tb\"", "", "control character in string at 3"},
      {"\"a\nb\"", "", "control character in string at 3"},
      {"{\"k\x01\":1}", "", "control character in string at 4"},
      // Ill-formed UTF-8 is read as the writer prints it (U+FFFD a byte at a time), so
      // keys are ordered and compared as they are written: FF FE is two U+FFFD, after
      // the key of one, and a key that reads as another one's is its duplicate.
      {"\"\xFF\"", "\"" + replacement + "\"", ""},
      {"\"\x7F/\"", "\"\x7F/\"", ""},
      {"{\"\xC3\":1}", "{\"" + replacement + "\":1}", ""},
      {"{\"\xFF\xFE\":1,\"\xEF\xBF\xBD\":2}", "{\"" + replacement + "\":2,\"" + replacement + replacement + "\":1}",
       ""},
      {"{\"\xFF\":1,\"\xEF\xBF\xBD\":2}", "{\"" + replacement + "\":2}", ""},
      {"[\"\xE0\x80\x80\xC3\xA9\xF0\x9F\x98\"]",
       "[\"" + replacement + replacement + replacement + "\xC3\xA9" + replacement + replacement + replacement + "\"]",
       ""},
  };
  for (const Case& c : cases) {
    std::string error = "untouched";
    std::optional<Json> value = Json::parse(c.input, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(value.has_value()) << c.input << ": " << error;
      EXPECT_EQ(value->dump(), c.dump) << c.input;
      EXPECT_EQ(error, "untouched") << c.input;
      // What was written reads back as the same value.
      std::optional<Json> again = Json::parse(c.dump);
      ASSERT_TRUE(again.has_value()) << c.dump;
      EXPECT_EQ(again->dump(), c.dump) << c.input;
    } else {
      EXPECT_FALSE(value.has_value()) << c.input;
      EXPECT_EQ(error, c.error) << c.input;
      EXPECT_FALSE(Json::parse(c.input).has_value()) << "without an error string: " << c.input;
    }
  }
  EXPECT_EQ(Json::parse("\"\xFF\xC3\xA9\"")->str(), replacement + "\xC3\xA9");

  struct Written {
    Json value;
    std::string dump;
  };
  const Written written[] = {
      {Json(), "null"},
      {Json(true), "true"},
      {Json(false), "false"},
      {Json(3.0), "3"},
      {Json(-12), "-12"},
      {Json(2.5), "2.5"},
      {Json(-0.0), "0"},
      {Json(0.1), "0.10000000000000001"},
      {Json(999999999999999.0), "999999999999999"},
      {Json(1e15), "1000000000000000"},
      {Json(-1e15), "-1000000000000000"},
      {Json(1e17), "1e+17"},
      {Json(999999999999999.5), "999999999999999.5"},
      {Json(std::int64_t{5000000000}), "5000000000"},
      {Json(1e-7), "9.9999999999999995e-08"},
      {Json(std::string("\xFF")), "\"" + replacement + "\""},
      {Json(std::string("\xC3\xA9")), "\"\xC3\xA9\""},
      {Json(std::string("\x01\x08\x1F")), R"("\u0001\u0008\u001f")"},
      {Json(std::string("a\0b", 3)), R"("a\u0000b")"},
      {Json(std::string("\x7F/")), "\"\x7F/\""},
      {Json(emoji), "\"" + emoji + "\""},
      // Overlong, surrogate, above U+10FFFF, cut short at the end, bad continuation.
      {Json(std::string("\xE0\x80\x80")), "\"" + replacement + replacement + replacement + "\""},
      {Json(std::string("\xED\xA0\x80")), "\"" + replacement + replacement + replacement + "\""},
      {Json(std::string("\xF4\x90\x80\x80")), "\"" + replacement + replacement + replacement + replacement + "\""},
      {Json(std::string("\xF0\x9F\x98")), "\"" + replacement + replacement + replacement + "\""},
      {Json(std::string("a\xC3")), "\"a" + replacement + "\""},
      {Json(std::string("\xC3\x41")), "\"" + replacement + "A\""},
      {Json(std::string("\xC0\xAF")), "\"" + replacement + replacement + "\""},
      {Json(std::string("\xEF\xBF\xBF\xF4\x8F\xBF\xBF")), "\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\""},
      // Keys in ascending byte order; the first pair of a key wins in makeObject.
      {Json::makeObject({{"b", 1}, {"a", 2}, {"B", 3}, {"\xC3\xA9", 4}}), "{\"B\":3,\"a\":2,\"b\":1,\"\xC3\xA9\":4}"},
      {Json::makeObject({{"a", 1}, {"a", 2}}), R"({"a":1})"},
      {Json::makeArray({Json(), Json::makeArray({}), Json(Json::Object{})}), "[null,[],{}]"},
  };
  for (const Written& w : written) EXPECT_EQ(w.value.dump(), w.dump);
}

TEST(JsonValue, CopiesShareArraysAndObjects) {
  Json original = Json::makeObject({{"a", 1}});
  Json copy = original;
  copy.set("b", "two");
  EXPECT_EQ(original.dump(), R"({"a":1,"b":"two"})");
  copy.set("a", Json::makeArray({1}));
  EXPECT_EQ(original.get("a").dump(), "[1]");

  // A copy that is not an object gets storage of its own; the others keep theirs.
  Json list = Json::makeArray({1, 2});
  Json turned = list;
  turned.set("k", true);
  EXPECT_EQ(list.dump(), "[1,2]");
  EXPECT_EQ(turned.dump(), R"({"k":true})");
  Json text("words");
  text.set("k", 1);
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(text.dump(), R"({"k":1})");
  Json nothing;
  nothing.set("only", true);
  EXPECT_EQ(nothing.dump(), R"({"only":true})");
}

TEST(JsonValue, LookupsNeverFailAndNeverInsert) {
  Json object = *Json::parse(R"({"a":[1,"x"],"s":"t","n":4})");
  Json array = object.get("a");
  EXPECT_TRUE(object.get("missing").isNull());
  EXPECT_TRUE(object.get("n").get("a").isNull());
  EXPECT_TRUE(array.get("a").isNull());
  EXPECT_EQ(object.members().size(), 3u);
  EXPECT_EQ(object.get("n").str(), "");
  EXPECT_EQ(object.get("s").str(), "t");
  EXPECT_TRUE(object.items().empty());
  EXPECT_TRUE(array.members().empty());
  EXPECT_EQ(array.items().size(), 2u);
  EXPECT_EQ(&Json().get("x"), &object.get("missing"));
}

}  // namespace
