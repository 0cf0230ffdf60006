// The LocalSend bodies as read from a peer: every bound and every fallback.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/device_info.h"
#include "engine/core/mime_type.h"
#include "engine/core/peer_input.h"
#include "engine/core/prepare_upload.h"

namespace localsend {
namespace {

using base::Json;

// Parses text the test itself wrote. A function that returns a value cannot use ASSERT_TRUE, so a
// parse failure is recorded and a default Json handed back, which lets the caller go on without
// reading an empty optional.
Json parsed(const std::string& text) {
  std::optional<Json> value = Json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// The good description other tests start from. Port 53318, type mobile and download true all
// differ from the fallbacks 53317, desktop and false, so a member that was not really read shows
// up.
const char* kInfo = R"({"alias":"Phone","version":"2.1","deviceModel":"Pixel","deviceType":"mobile",)"
                    R"("fingerprint":"AbC-12_z","port":53318,"protocol":"https","download":true})";

// The limit holds before the text becomes a tree of values. array(999) has 999 elements and 998
// commas and passes a limit of 1000; one element more is refused.
TEST(BoundedJson, CountsCommasAndBracketsOutsideStringsOnly) {
  auto array = [](int tokens) {  // "[" plus tokens-1 commas
    std::string text = "[";
    for (int i = 0; i < tokens - 1; ++i) text += "0,";
    return text + "0]";
  };
  EXPECT_TRUE(parseBoundedJson(array(999), 1000).has_value());
  EXPECT_FALSE(parseBoundedJson(array(1000), 1000).has_value());
  // Asked directly, the counter refuses too, which shows that the refusal above comes from the
  // count and not from the syntax.
  EXPECT_FALSE(withinTokenLimit(array(1000), 1000));
  // Commas, brackets and escaped quotes inside a string do not count.
  std::string inString = "[\"" + std::string(5000, ',') + "\\\"{[\"]";
  // A counter that took the escaped quote for the end of the string would count the brackets after
  // it, and one that ignored strings would meet 5000 commas.
  EXPECT_TRUE(parseBoundedJson(inString, 1000).has_value());
  // Well under the limit but cut short, so here it is the parser that refuses.
  EXPECT_FALSE(parseBoundedJson("{\"a\":", 1000).has_value());
}

TEST(DeviceInfo, ReadsEveryMemberOfAGoodDescription) {
  std::optional<DeviceInfo> info = parseDeviceInfo(parsed(kInfo));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->alias, "Phone");
  EXPECT_EQ(info->version, "2.1");
  EXPECT_EQ(info->deviceModel, "Pixel");
  EXPECT_EQ(info->deviceType, "mobile");
  EXPECT_EQ(info->fingerprint, "AbC-12_z");
  EXPECT_EQ(info->port, 53318);
  EXPECT_EQ(info->protocol, "https");
  EXPECT_TRUE(info->download);
  // Written back in full, the description equals its source, so no member is lost or altered on
  // the way.
  EXPECT_EQ(deviceInfoJson(*info, true).dump(), parsed(kInfo).dump());
  // With false the port and protocol are left out, while download stays.
  Json brief = deviceInfoJson(*info, false);
  EXPECT_TRUE(brief.get("port").isNull());
  EXPECT_TRUE(brief.get("protocol").isNull());
  EXPECT_TRUE(brief.get("download").boolean);
}

// Each case lays one member over the good description. A bad alias or fingerprint refuses the
// whole description; the other members fall back to a default or are cut to their limit.
TEST(DeviceInfo, BoundsAndFallbacks) {
  struct Case {
    std::string member;  // replaces the member of that name
    bool accepted;
    // Name of the member to look up in the written JSON; empty where the description is refused.
    std::string field;
    // The value as text, so numbers and booleans stand here as JSON writes them, such as 53317 or
    // false.
    std::string expected;
  };
  const Case cases[] = {
      {R"("alias":"")", false, "", ""},
      {R"("alias":5)", false, "", ""},
      {R"("alias":"   ")", true, "alias", "   "},
      {R"("alias":"a\nb\u0007")", true, "alias", "a b "},
      {R"("alias":"x\u202Ey")", true, "alias", "x_y"},
      {R"("fingerprint":"ab:cd")", false, "", ""},
      {R"("fingerprint":"ab cd")", false, "", ""},
      {R"("fingerprint":")" + std::string(129, 'a') + "\"", false, "", ""},
      {R"("fingerprint":")" + std::string(128, 'a') + "\"", true, "fingerprint", std::string(128, 'a')},
      {R"("fingerprint":"")", false, "", ""},
      {R"("deviceType":"phone")", true, "deviceType", "desktop"},
      {R"("deviceType":"server")", true, "deviceType", "server"},
      {R"("port":0)", true, "port", "53317"},
      {R"("port":70000)", true, "port", "53317"},
      {R"("port":8080.5)", true, "port", "53317"},
      {R"("port":"8080")", true, "port", "53317"},
      {R"("port":65535)", true, "port", "65535"},
      {R"("protocol":"HTTP")", true, "protocol", "https"},
      {R"("protocol":"http")", true, "protocol", "http"},
      {R"("download":"true")", true, "download", "false"},
      {R"("version":")" + std::string(40, 'v') + "\"", true, "version", std::string(16, 'v')},
      {R"("deviceModel":")" + std::string(100, 'm') + "\"", true, "deviceModel", std::string(64, 'm')},
  };
  for (const Case& c : cases) {
    // Parsed afresh for each case, so that a replaced member does not carry over into the next
    // one.
    Json value = parsed(kInfo);
    Json replacement = parsed("{" + c.member + "}");
    for (const auto& [key, member] : replacement.members()) value.set(key, member);
    std::optional<DeviceInfo> info = parseDeviceInfo(value);
    // Has to stop the test on a mismatch: an accepted description that should be refused would be
    // looked up under an empty field name.
    ASSERT_EQ(info.has_value(), c.accepted) << c.member;
    if (!info) continue;
    Json out = deviceInfoJson(*info, true);
    const Json& field = out.get(c.field);
    // Strings are compared without their JSON quotes, other values in their JSON form.
    std::string actual = field.isString() ? field.string : field.dump();
    EXPECT_EQ(actual, c.expected) << c.member;
  }
  EXPECT_FALSE(parseDeviceInfo(parsed(R"({"fingerprint":"abc"})")));
  EXPECT_FALSE(parseDeviceInfo(parsed("[1]")));
}

// Each character takes three bytes, so 200 make 600. The 126 bytes kept are 42 whole characters; a
// 43rd would end at byte 129. Cutting at 127 or 128 would leave part of a character and invalid
// UTF-8.
TEST(DeviceInfo, LongAliasIsCutOnACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "\xE4\xB8\xAD";  // U+4E2D
  Json value = parsed(kInfo);
  value.set("alias", chinese);
  std::optional<DeviceInfo> info = parseDeviceInfo(value);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->alias, chinese.substr(0, 126));
}

TEST(PeerText, CleanTextMakesValidUtf8WithinTheLimit) {
  // The literal is split because a hex escape takes every hex digit that follows, and c is one.
  // The stray byte becomes U+FFFD, which is three bytes long.
  EXPECT_EQ(cleanText("ab\xFF"
                      "c",
                      10),
            "ab\xEF\xBF\xBD"
            "c");
  // The limit counts bytes: the second character would end at byte 6, past 4, so it is dropped
  // whole.
  EXPECT_EQ(cleanText("\xE4\xB8\xAD\xE4\xB8\xAD", 4), "\xE4\xB8\xAD");
  EXPECT_EQ(cleanLabel("\xE2\x81\xA6x\x7F", 10), "_x ");  // U+2066 and DEL
}

// Splices the files in as raw JSON text, so a case can pass an array or a malformed entry. The
// info part is always good, which leaves the files as the reason for a refusal.
std::string prepareBody(const std::string& files) {
  return std::string(R"({"info":)") + kInfo + R"(,"files":)" + files + "}";
}

// The body names b before a, yet a comes first in the result. Order follows the member name and
// not the id: a has id y, which would sort after b. Without an id of its own, a file takes its
// member name.
TEST(PrepareUpload, ReadsFilesInKeyOrderWithTheirIds) {
  std::optional<Json> body =
      parseBoundedJson(prepareBody(R"({"b":{"fileName":"two.txt","size":2,"fileType":"text/plain"},)"
                                   R"("a":{"id":"y","fileName":"one.jpg","size":0,"sha256":"AB","preview":"p"}})"),
                       kPrepareUploadTokenLimit);
  ASSERT_TRUE(body);
  std::optional<PrepareUploadRequest> request = parsePrepareUpload(*body);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->info.alias, "Phone");
  ASSERT_EQ(request->files.size(), 2u);
  EXPECT_EQ(request->files[0].id, "y");
  EXPECT_EQ(request->files[0].fileName, "one.jpg");
  EXPECT_EQ(request->files[0].sha256, "AB");
  EXPECT_EQ(request->files[1].id, "b");
  EXPECT_EQ(request->files[1].size, 2u);
  EXPECT_EQ(totalSize(request->files), 2u);
  EXPECT_FALSE(isTextMessage(*request));
}

// One unacceptable file refuses the whole request; nothing is dropped or repaired to save the
// rest.
TEST(PrepareUpload, RefusesEveryUnacceptableMember) {
  struct Case {
    std::string files;
    bool accepted;
  };
  // One byte over the longest accepted name; substr(1) below gives the 4096 that still pass.
  const std::string longName(4097, 'n');
  // Sizes must be whole, non-negative numbers, with the upper bound between 9e15 and 1e16. Ids
  // must be unique after the fallback to the member name: an explicit id b in a clashes with the
  // member b that has none. An empty id is refused, whereas an id of another type falls back.
  const Case cases[] = {
      {R"({"a":{"fileName":"f","size":0}})", true},
      {R"({"a":{"fileName":"f","size":9e15}})", true},
      {R"({"a":{"fileName":"f","size":1.5}})", false},
      {R"({"a":{"fileName":"f","size":-1}})", false},
      {R"({"a":{"fileName":"f","size":1e16}})", false},
      {R"({"a":{"fileName":"f","size":"1"}})", false},
      {R"({"a":{"fileName":"f"}})", false},
      {R"({"a":{"fileName":"","size":1}})", false},
      {R"({"a":{"fileName":")" + longName + R"(","size":1}})", false},
      {R"({"a":{"fileName":")" + longName.substr(1) + R"(","size":1}})", true},
      {R"({"a":{"id":"x","fileName":"f","size":1},"b":{"id":"x","fileName":"g","size":1}})", false},
      {R"({"a":{"id":"b","fileName":"f","size":1},"b":{"fileName":"g","size":1}})", false},
      {R"({"a":{"id":"","fileName":"f","size":1}})", false},
      {R"({"a":{"id":")" + std::string(129, 'i') + R"(","fileName":"f","size":1}})", false},
      {R"({"a":{"id":5,"fileName":"f","size":1}})", true},  // a non-string id: the member name
      {R"({"a":[1]})", false},
      {R"({})", false},
      {R"([])", false},
  };
  for (const Case& c : cases) {
    std::optional<Json> body = parseBoundedJson(prepareBody(c.files), kPrepareUploadTokenLimit);
    // The body must get past the JSON parser first, so that a refusal below is
    // parsePrepareUpload's own.
    ASSERT_TRUE(body) << c.files;
    EXPECT_EQ(parsePrepareUpload(*body).has_value(), c.accepted) << c.files.substr(0, 120);
  }
  EXPECT_FALSE(parsePrepareUpload(parsed(R"({"files":{"a":{"fileName":"f","size":1}}})")));
}

// The token limit has to leave room for this count: 10001 files bring 10001 opening brackets, as
// many inner commas and 10000 between files, over 30000 tokens. Were the limit lower, the body
// would fail to parse and the file bound would go untested.
TEST(PrepareUpload, FileCountIsBoundedAtTenThousand) {
  auto files = [](int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
      text += (i ? ",\"" : "\"") + std::to_string(i) + R"(":{"fileName":"f","size":1})";
    }
    return text + "}";
  };
  std::optional<Json> most = parseBoundedJson(prepareBody(files(10000)), kPrepareUploadTokenLimit);
  ASSERT_TRUE(most);
  std::optional<PrepareUploadRequest> request = parsePrepareUpload(*most);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->files.size(), 10000u);
  std::optional<Json> tooMany = parseBoundedJson(prepareBody(files(10001)), kPrepareUploadTokenLimit);
  ASSERT_TRUE(tooMany);
  EXPECT_FALSE(parsePrepareUpload(*tooMany));
}

// Feeds what the sending side builds into the receiving side's parser, so both must agree on
// member names and on how missing values are shown.
TEST(PrepareUpload, TextMessageAndBodyOfTheSendingSide) {
  FileInfo text{"t1", "t1.txt", 5, "text/plain", "", "hello"};
  DeviceInfo own = *parseDeviceInfo(parsed(kInfo));
  Json body = prepareUploadBody(own, {text});
  std::optional<PrepareUploadRequest> back = parsePrepareUpload(body);
  ASSERT_TRUE(back);
  EXPECT_TRUE(isTextMessage(*back));
  EXPECT_EQ(back->files[0].preview, "hello");
  // An empty hash is left out of the body instead of being sent as an empty string.
  EXPECT_TRUE(body.get("files").get("t1").get("sha256").isNull());

  FileInfo untyped{"f", "data.bin", 1, "", "", ""};
  Json plain = prepareUploadBody(own, {untyped});
  EXPECT_EQ(plain.get("files").get("f").get("fileType").str(), "application/octet-stream");
  EXPECT_EQ(plain.get("info").get("port").number, 53318);
  back = parsePrepareUpload(plain);
  ASSERT_TRUE(back);
  EXPECT_FALSE(isTextMessage(*back));

  FileInfo emptyText{"e", "e.txt", 0, "text", "", ""};
  // A text message is a single file of a text type with a preview. The bare type text is enough,
  // but without a preview there is no message to show, and two files are never one.
  EXPECT_FALSE(isTextMessage({own, {emptyText}}));
  emptyText.preview = "x";
  EXPECT_TRUE(isTextMessage({own, {emptyText}}));
  EXPECT_FALSE(isTextMessage({own, {emptyText, emptyText}}));
}

constexpr std::int64_t k2021 = 1614834367;  // 2021-03-04T05:06:07Z

TEST(FileTime, ReadsIsoTimesWithAndWithoutFractionsInAnyZone) {
  struct Case {
    std::string text;
    std::optional<FileTime> expected;
  };
  // The offset is taken off to reach UTC: 23:36:07-05:30 on March 3 is 05:06:07 on March 4. One to
  // nine fraction digits scale to nanoseconds, so .5 gives 500000000, while a bare point or a
  // tenth digit is refused. The calendar is checked, leap years included, and the whole text must
  // match, so a space at either end refuses it.
  const Case cases[] = {
      {"2021-03-04T05:06:07Z", FileTime{k2021, 0}},
      {"2021-03-04T05:06:07.000Z", FileTime{k2021, 0}},
      {"2021-03-04T05:06:07.890Z", FileTime{k2021, 890000000}},
      {"2021-03-04T05:06:07.123456Z", FileTime{k2021, 123456000}},
      {"2021-03-04T05:06:07.123456789Z", FileTime{k2021, 123456789}},
      {"2021-03-04t05:06:07z", FileTime{k2021, 0}},
      {"2021-03-04 05:06:07Z", FileTime{k2021, 0}},
      {"2021-03-04T07:06:07+02:00", FileTime{k2021, 0}},
      {"2021-03-04T07:06:07.5+0200", FileTime{k2021, 500000000}},
      {"2021-03-03T23:36:07-05:30", FileTime{k2021, 0}},
      {"1970-01-01T00:00:00Z", FileTime{0, 0}},
      {"2024-02-29T00:00:00Z", FileTime{1709164800, 0}},
      {"1969-12-31T23:59:59Z", FileTime{-1, 0}},
      {"2021-03-04T05:06:07", std::nullopt},  // no zone: not known which moment it is
      {"2021-03-04", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2021-13-01T00:00:00Z", std::nullopt},
      {"2021-03-04T24:00:00Z", std::nullopt},
      {"2021-03-04T05:60:00Z", std::nullopt},
      {"2021-03-04T05:06:60Z", std::nullopt},
      {"2021-03-04T05:06:07.Z", std::nullopt},
      {"2021-03-04T05:06:07.1234567891Z", std::nullopt},
      {"2021-03-04T05:06:07+2:00", std::nullopt},
      {"2021-03-04T05:06:07+24:00", std::nullopt},
      {"2021-03-04T05:06:07Z ", std::nullopt},
      {" 2021-03-04T05:06:07Z", std::nullopt},
      {"21-03-04T05:06:07Z", std::nullopt},
      {"2021-03-04T05:06:07.000000000" + std::string(40, '0') + "Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseIsoTime(c.text), c.expected) << c.text;
}

TEST(FileTime, WrittenInUtcWithMillisecondsAndSaneFrom1970ToADayAhead) {
  // Milliseconds are cut, not rounded: 890999999 nanoseconds give .890. Rounding would move a time
  // forward, and at the end of 9999 into a fifth year digit.
  EXPECT_EQ(isoTimeText({k2021, 890999999}), "2021-03-04T05:06:07.890Z");
  EXPECT_EQ(isoTimeText({0, 0}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(isoTimeText({253402300799, 999999999}), "9999-12-31T23:59:59.999Z");
  // One second past year 9999. An empty text means the time cannot be written, as for times before
  // 1970, although parseIsoTime reads those.
  EXPECT_EQ(isoTimeText({253402300800, 0}), "");
  EXPECT_EQ(isoTimeText({-1, 0}), "");
  // 45296 seconds are 12:34:56. The fraction is a whole 7 milliseconds, as anything finer would
  // not survive the round trip.
  FileTime leapDay{1709164800 + 45296, 7000000};
  EXPECT_EQ(parseIsoTime(isoTimeText(leapDay)), leapDay);

  FileTime now{k2021, 0};
  EXPECT_TRUE(saneFileTime({0, 0}, now));
  // Exactly one day ahead of now still counts as sane; one second more does not.
  EXPECT_TRUE(saneFileTime({k2021 + 86400, 0}, now));
  EXPECT_FALSE(saneFileTime({k2021 + 86401, 0}, now));
  // The fraction counts forward from the second, so this is one nanosecond before 1970.
  EXPECT_FALSE(saneFileTime({-1, 999999999}, now));
}

// Unlike a bad size or name, bad metadata costs just the time concerned. Each of the two is judged
// on its own, and a number is not taken as a time even when it is a valid count of seconds.
TEST(PrepareUpload, FileTimesAreReadWhenGoodAndNeverRefuse) {
  struct Case {
    std::string metadata;  // the member as JSON text; empty leaves it out
    std::optional<FileTime> modified;
    std::optional<FileTime> accessed;
  };
  const Case cases[] = {
      {R"({"modified":"2021-03-04T05:06:07.890Z","accessed":"2021-03-04T05:06:07Z"})", FileTime{k2021, 890000000},
       FileTime{k2021, 0}},
      {R"({"modified":"2021-03-04T05:06:07Z","accessed":null})", FileTime{k2021, 0}, std::nullopt},
      {R"({"accessed":"2021-03-04T05:06:07Z","other":[1,2]})", std::nullopt, FileTime{k2021, 0}},
      {R"({"modified":"yesterday","accessed":1614834367})", std::nullopt, std::nullopt},
      {R"({"modified":")" + std::string(5000, '2') + R"("})", std::nullopt, std::nullopt},
      {R"("2021-03-04T05:06:07Z")", std::nullopt, std::nullopt},
      {"[]", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The comma goes in together with the member, so an empty case still gives valid JSON.
    std::string file = R"({"fileName":"f","size":1)" + (c.metadata.empty() ? "" : ",\"metadata\":" + c.metadata) + "}";
    std::optional<Json> body = parseBoundedJson(prepareBody("{\"a\":" + file + "}"), kPrepareUploadTokenLimit);
    ASSERT_TRUE(body) << c.metadata;
    std::optional<PrepareUploadRequest> request = parsePrepareUpload(*body);
    ASSERT_TRUE(request) << c.metadata.substr(0, 80);
    EXPECT_EQ(request->files[0].metadata.modified, c.modified) << c.metadata.substr(0, 80);
    EXPECT_EQ(request->files[0].metadata.accessed, c.accessed) << c.metadata.substr(0, 80);
  }

  // The sending side writes what it knows, and nothing where it knows nothing.
  DeviceInfo own = *parseDeviceInfo(parsed(kInfo));
  FileInfo timed{"f", "f.jpg", 1, "image/jpeg", "", ""};
  timed.metadata.modified = FileTime{k2021, 890123456};
  FileInfo untimed{"g", "g.jpg", 1, "image/jpeg", "", ""};
  untimed.metadata.accessed = FileTime{-5, 0};  // cannot be written
  Json body = prepareUploadBody(own, {timed, untimed});
  EXPECT_EQ(body.get("files").get("f").get("metadata").dump(), R"({"modified":"2021-03-04T05:06:07.890Z"})");
  // The one time it had could not be written, so the whole metadata member is left out, not sent
  // as an empty object.
  EXPECT_TRUE(body.get("files").get("g").get("metadata").isNull());
  std::optional<PrepareUploadRequest> back = parsePrepareUpload(body);
  ASSERT_TRUE(back);
  // The 123456 nanoseconds below the millisecond are lost in the written text.
  EXPECT_EQ(back->files[0].metadata.modified, (FileTime{k2021, 890000000}));
  EXPECT_FALSE(back->files[1].metadata.modified || back->files[1].metadata.accessed);
}

// A plain sum of UINT64_MAX - 1 and 2 would wrap to 0 and make a huge request look empty. Adding 1
// reaches the largest value exactly, without overflow, and must give the same result.
TEST(PrepareUpload, TotalSizeStopsAtTheLargestValue) {
  FileInfo big{"a", "a", UINT64_MAX - 1, "", "", ""};
  FileInfo two{"b", "b", 2, "", "", ""};
  EXPECT_EQ(totalSize({big, two}), UINT64_MAX);
  EXPECT_EQ(totalSize({big, FileInfo{"c", "c", 1, "", "", ""}}), UINT64_MAX);
  EXPECT_EQ(totalSize({two, two}), 4u);
  EXPECT_EQ(totalSize({}), 0u);
}

// Only the part after the last point is looked up: a.tar.gz is judged by gz. An extension without
// an entry and a name without any extension both give the general binary type.
TEST(MimeType, ByLowerCasedLastExtension) {
  EXPECT_EQ(mimeType("IMG.JPG"), "image/jpeg");
  EXPECT_EQ(mimeType("a.tar.gz"), "application/octet-stream");
  EXPECT_EQ(mimeType("README"), "application/octet-stream");
  EXPECT_EQ(mimeType("notes.md"), "text/markdown");
  EXPECT_EQ(mimeType("deck.pptx"), "application/vnd.openxmlformats-officedocument.presentationml.presentation");
}

}  // namespace
}  // namespace localsend
