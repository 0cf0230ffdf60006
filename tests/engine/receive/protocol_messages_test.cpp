// The LocalSend bodies as read from a peer: every bound and every fallback.
#include <gtest/gtest.h>

#include <string>

#include "engine/receive/device_info.h"
#include "engine/receive/mime_type.h"
#include "engine/receive/peer_input.h"
#include "engine/receive/prepare_upload.h"

namespace localsend {
namespace {

using rendalo::Json;

// A bad literal fails the test and prints its text, but an empty Json still comes back so the
// caller can go on. EXPECT is needed here because ASSERT returns without a value, which a function
// returning Json cannot do.
Json parsed(const std::string& text) {
  std::optional<Json> value = Json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// The good description that the other cases alter one member at a time. Its port, deviceType and
// download differ from their fallbacks (53317, desktop, false), so a fallback taken by mistake
// shows up.
const char* kInfo =
    R"({"alias":"Phone","version":"2.1","deviceModel":"Pixel","deviceType":"mobile",)"
    R"("fingerprint":"AbC-12_z","port":53318,"protocol":"https","download":true})";

TEST(BoundedJson, CountsCommasAndBracketsOutsideStringsOnly) {
  auto array = [](int tokens) {  // "[" plus tokens-1 commas
    std::string text = "[";
    for (int i = 0; i < tokens - 1; ++i) text += "0,";
    return text + "0]";
  };
  // array(999) holds 998 commas and two brackets, 1000 in all, and passes; array(1000) holds one
  // comma more and is refused.
  EXPECT_TRUE(parseBoundedJson(array(999), 1000).has_value());
  EXPECT_FALSE(parseBoundedJson(array(1000), 1000).has_value());
  // The text is valid JSON, so this pins the refusal on the count and not on the parser.
  EXPECT_FALSE(withinTokenLimit(array(1000), 1000));
  // Commas, brackets and escaped quotes inside a string do not count.
  std::string inString = "[\"" + std::string(5000, ',') + "\\\"{[\"]";
  EXPECT_TRUE(parseBoundedJson(inString, 1000).has_value());
  // Far below the limit but cut short: the parser's own refusal also comes out as no value.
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
  // Reading and writing again gives the same text, so no member is lost or changed on the way.
  EXPECT_EQ(deviceInfoJson(*info, true).dump(), parsed(kInfo).dump());
  // With false the port and protocol are left out, and get() answers null for them; download is
  // still written.
  Json brief = deviceInfoJson(*info, false);
  EXPECT_TRUE(brief.get("port").isNull());
  EXPECT_TRUE(brief.get("protocol").isNull());
  EXPECT_TRUE(brief.get("download").boolean);
}

TEST(DeviceInfo, BoundsAndFallbacks) {
  // Each case overwrites one member of kInfo. When the description is accepted, field names the
  // member to look at afterwards and expected is its text.
  struct Case {
    std::string member;  // replaces the member of that name
    bool accepted;
    std::string field;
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
    // A fresh copy for each case, so that no replacement carries over to the next.
    Json value = parsed(kInfo);
    Json replacement = parsed("{" + c.member + "}");
    for (const auto& [key, member] : replacement.members()) value.set(key, member);
    std::optional<DeviceInfo> info = parseDeviceInfo(value);
    ASSERT_EQ(info.has_value(), c.accepted) << c.member;
    if (!info) continue;
    // Going through the JSON form lets one member name pick out the result, whatever its type.
    Json out = deviceInfoJson(*info, true);
    const Json& field = out.get(c.field);
    // A string is compared bare, as dump() would add quotes; port and download are compared as
    // dumped, such as 65535 or false.
    std::string actual = field.isString() ? field.string : field.dump();
    EXPECT_EQ(actual, c.expected) << c.member;
  }
  // A missing alias is refused just like an empty one, and so is JSON that is not an object.
  EXPECT_FALSE(parseDeviceInfo(parsed(R"({"fingerprint":"abc"})")));
  EXPECT_FALSE(parseDeviceInfo(parsed("[1]")));
}

TEST(DeviceInfo, LongAliasIsCutOnACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "\xE4\xB8\xAD";  // U+4E2D
  Json value = parsed(kInfo);
  value.set("alias", chinese);
  std::optional<DeviceInfo> info = parseDeviceInfo(value);
  ASSERT_TRUE(info);
  // 126 bytes are 42 whole characters of three bytes each. A cut within the 43rd would leave a
  // broken UTF-8 sequence at the end.
  EXPECT_EQ(info->alias, chinese.substr(0, 126));
}

TEST(PeerText, CleanTextMakesValidUtf8WithinTheLimit) {
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD, which takes three bytes. The literal is
  // split because "\xFFc" would be read as one hex escape.
  EXPECT_EQ(cleanText("ab\xFF" "c", 10), "ab\xEF\xBF\xBD" "c");
  // The second character would end at byte 6, past the limit of 4, so it is dropped whole.
  EXPECT_EQ(cleanText("\xE4\xB8\xAD\xE4\xB8\xAD", 4), "\xE4\xB8\xAD");
  // A label also loses its invisible characters: the direction mark turns into "_" and DEL into a
  // space.
  EXPECT_EQ(cleanLabel("\xE2\x81\xA6x\x7F", 10), "_x ");  // U+2066 and DEL
}

// files goes in as raw JSON, so a test can also pass a list or members of the wrong type.
std::string prepareBody(const std::string& files) {
  return std::string(R"({"info":)") + kInfo + R"(,"files":)" + files + "}";
}

TEST(PrepareUpload, ReadsFilesInKeyOrderWithTheirIds) {
  // The text names "b" before "a", yet the files are expected in the order of their keys.
  std::optional<Json> body = parseBoundedJson(
      prepareBody(R"({"b":{"fileName":"two.txt","size":2,"fileType":"text/plain"},)"
                  R"("a":{"id":"y","fileName":"one.jpg","size":0,"sha256":"AB","preview":"p"}})"),
      kPrepareUploadTokenLimit);
  ASSERT_TRUE(body);
  std::optional<PrepareUploadRequest> request = parsePrepareUpload(*body);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->info.alias, "Phone");
  ASSERT_EQ(request->files.size(), 2u);
  // An id inside the entry wins over the member name "a"; the entry "b" has none and takes its
  // member name.
  EXPECT_EQ(request->files[0].id, "y");
  EXPECT_EQ(request->files[0].fileName, "one.jpg");
  EXPECT_EQ(request->files[0].sha256, "AB");
  EXPECT_EQ(request->files[1].id, "b");
  EXPECT_EQ(request->files[1].size, 2u);
  EXPECT_EQ(totalSize(request->files), 2u);
  EXPECT_FALSE(isTextMessage(*request));
}

TEST(PrepareUpload, RefusesEveryUnacceptableMember) {
  struct Case {
    std::string files;
    bool accepted;
  };
  // One character over the accepted length; substr(1) below gives the longest name that passes,
  // 4096.
  const std::string longName(4097, 'n');
  // One bad entry refuses the whole request. The largest accepted size lies between 9e15 and 1e16,
  // and zero is allowed. Ids are compared after the fallback to the member name: in the second
  // clash "a" declares the id "b", which the entry "b" gets from its name.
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
    // The body must parse first, so that a refusal below comes from parsePrepareUpload and not
    // from the JSON reader.
    ASSERT_TRUE(body) << c.files;
    EXPECT_EQ(parsePrepareUpload(*body).has_value(), c.accepted) << c.files.substr(0, 120);
  }
  // A good file does not help when the sender's info is missing.
  EXPECT_FALSE(parsePrepareUpload(parsed(R"({"files":{"a":{"fileName":"f","size":1}}})")));
}

TEST(PrepareUpload, FileCountIsBoundedAtTenThousand) {
  auto files = [](int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
      // Every entry but the first is preceded by a comma.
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
  // 10001 files still fit the token limit, so it is the file count that refuses them.
  ASSERT_TRUE(tooMany);
  EXPECT_FALSE(parsePrepareUpload(*tooMany));
}

TEST(PrepareUpload, TextMessageAndBodyOfTheSendingSide) {
  // The last two values are the checksum, left empty here, and the preview, which carries the text
  // itself.
  FileInfo text{"t1", "t1.txt", 5, "text/plain", "", "hello"};
  DeviceInfo own = *parseDeviceInfo(parsed(kInfo));
  Json body = prepareUploadBody(own, {text});
  std::optional<PrepareUploadRequest> back = parsePrepareUpload(body);
  ASSERT_TRUE(back);
  EXPECT_TRUE(isTextMessage(*back));
  EXPECT_EQ(back->files[0].preview, "hello");
  // An empty checksum is left unset in the body, not sent as an empty string.
  EXPECT_TRUE(body.get("files").get("t1").get("sha256").isNull());

  FileInfo untyped{"f", "data.bin", 1, "", "", ""};
  Json plain = prepareUploadBody(own, {untyped});
  // An empty type is replaced when the body is written, so the peer still gets one.
  EXPECT_EQ(plain.get("files").get("f").get("fileType").str(), "application/octet-stream");
  EXPECT_EQ(plain.get("info").get("port").number, 53318);
  back = parsePrepareUpload(plain);
  ASSERT_TRUE(back);
  EXPECT_FALSE(isTextMessage(*back));

  // The type "text" without a subtype is enough, but a message also needs a preview and must be
  // the one file of its request.
  FileInfo emptyText{"e", "e.txt", 0, "text", "", ""};
  EXPECT_FALSE(isTextMessage({own, {emptyText}}));
  emptyText.preview = "x";
  EXPECT_TRUE(isTextMessage({own, {emptyText}}));
  EXPECT_FALSE(isTextMessage({own, {emptyText, emptyText}}));
}

TEST(PrepareUpload, TotalSizeStopsAtTheLargestValue) {
  FileInfo big{"a", "a", UINT64_MAX - 1, "", "", ""};
  FileInfo two{"b", "b", 2, "", "", ""};
  // A plain sum would wrap around to 0 here; the total stays at the largest value instead. The
  // next line reaches that value exactly, without overflow.
  EXPECT_EQ(totalSize({big, two}), UINT64_MAX);
  EXPECT_EQ(totalSize({big, FileInfo{"c", "c", 1, "", "", ""}}), UINT64_MAX);
  EXPECT_EQ(totalSize({two, two}), 4u);
  EXPECT_EQ(totalSize({}), 0u);
}

TEST(MimeType, ByLowerCasedLastExtension) {
  EXPECT_EQ(mimeType("IMG.JPG"), "image/jpeg");
  // The lookup uses "gz", not "tar.gz", and an extension it does not know gives the same general
  // type as a name without one.
  EXPECT_EQ(mimeType("a.tar.gz"), "application/octet-stream");
  EXPECT_EQ(mimeType("README"), "application/octet-stream");
  EXPECT_EQ(mimeType("notes.md"), "text/markdown");
  EXPECT_EQ(mimeType("deck.pptx"), "application/vnd.openxmlformats-officedocument.presentationml.presentation");
}

}  // namespace
}  // namespace localsend
