// The sending side's rows: the payload's choice, signature and wording, device labels
// and rows, the running send, the last send's result and the search and payload rows,
// each compared with the exact text or JSON the launcher gets.
#include "plugin/views/send_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace {

using localsend::Device;
using localsend::kSecond;
using localsend::Payload;
using localsend::PayloadKind;
using localsend::SendOutcome;
using localsend::SendPhase;
using localsend::SendProgress;
using localsend::SteadyNanos;
using localsend::Summary;
using localsend::Wording;
using Paths = std::vector<std::u16string>;

// Builds payloads, devices, progress and outcomes by hand, passes them to the sending side's
// functions and compares the results with literal text or JSON. Payloads mostly come from worded,
// which signs and words them in one go; rows pass through dumped, and most expected texts through
// normal, so both sides end up as one-element arrays in the same layout. Time is passed in as this
// fixed value instead of being read from a clock, which makes ages exact. The oldest moment used
// lies 200 s before it, at 4800 s, so subtraction stays well above zero.
constexpr SteadyNanos kNow = 5000 * kSecond;

// itemsToJson takes a list, so a single row comes back inside an array. Expected texts need the
// same brackets, which normal adds.
std::string dumped(const rendalo::Item& row) { return rendalo::itemsToJson({row}).dump(); }

// Parsing and dumping again removes the line breaks and indentation of the raw strings, so a case
// can be laid out for reading and still match exactly.
std::string normal(std::string_view json) {
  std::optional<base::Json> parsed = base::Json::parse(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  // Text that does not parse yields an empty string instead of dereferencing an empty optional.
  // The EXPECT above has already failed by then and printed the faulty JSON.
  return parsed ? "[" + parsed->dump() + "]" : std::string();
}

// Without a summary, a file payload is worded as still being counted ("Counting…"). A text needs
// no summary, as its length comes from the text itself.
Payload worded(const char* locale, PayloadKind kind, Paths files, std::string text,
               std::optional<Summary> summary = std::nullopt) {
  Payload payload;
  payload.kind = kind;
  payload.isText = kind == PayloadKind::text;
  payload.files = std::move(files);
  payload.text = std::move(text);
  // Reads the payload's own members, because the parameters files and text were moved from just
  // above. The signature therefore covers exactly what the payload holds.
  payload.signature = localsend::payloadSignature(kind, payload.files, payload.text);
  // Fills title, subtitle, hint and details from the kind, files and text set before, so it has to
  // come after them.
  localsend::wordPayload(Wording(locale), payload, summary);
  return payload;
}

// onNetwork says how many of the counted files lie on a network share. When it equals files, as in
// counted(2, 0, true, 2), the wording speaks of items on a share and gives no size.
Summary counted(std::uint64_t files, std::uint64_t bytes, bool partial, std::uint64_t onNetwork = 0) {
  Summary summary;
  summary.files = files;
  summary.bytes = bytes;
  summary.partial = partial;
  summary.onNetwork = onNetwork;
  return summary;
}

Device device(std::string alias, std::string fingerprint, std::string type, std::string model) {
  // The local variable hides the function of the same name for the rest of this body.
  Device device;
  device.info.alias = std::move(alias);
  device.info.fingerprint = std::move(fingerprint);
  device.info.deviceType = std::move(type);
  device.info.deviceModel = std::move(model);
  return device;
}

// The digest is the first eight bytes of SHA-256 as sixteen upper-case hex digits; the values for
// "" and "abc" are the standard's well-known ones. A payload signature puts a letter for the kind
// in front: w for text, m for chosen files, c for copied ones.
TEST(SendRows, SignaturesAreShortUpperCaseDigestsOfWhatIsSent) {
  EXPECT_EQ(localsend::hex16(""), "E3B0C44298FC1C14");
  EXPECT_EQ(localsend::hex16("abc"), "BA7816BF8F01CFEA");
  // Kind none gives an empty signature even though a file and a text are passed: the kind decides,
  // not the content.
  EXPECT_EQ(localsend::payloadSignature(PayloadKind::none, {u"/a"}, "x"), "");
  EXPECT_EQ(localsend::payloadSignature(PayloadKind::text, {}, "héllo"), "w3C48591D8D098A45");
  // The paths as UTF-16LE, each followed by "|".
  const Paths two = {u"/home/u/a.txt", u"/home/u/b c.txt"};
  // The mark after each path keeps lists apart that would otherwise join to the same characters,
  // such as "ab" plus "c" and "a" plus "bc".
  EXPECT_EQ(localsend::payloadSignature(PayloadKind::chosenFiles, two, ""), "m02C420EAAB24348F");
  EXPECT_EQ(localsend::payloadSignature(PayloadKind::copiedFiles, {u"/home/u/文件.txt"}, ""), "c5508CC8A778D2FFA");
  // No text gives an empty string, not the digest of "" seen above. Device rows rely on this: an
  // empty clipboard signature means the action for the clipboard's text is not offered.
  EXPECT_EQ(localsend::clipTextSignature(""), "");
  EXPECT_EQ(localsend::clipTextSignature("hi"), "8F434346648F6B96");
}

// payloadOf tries the typed text, then the chosen files, and only then calls back for the
// clipboard's files. The typed text is trimmed first, so white space alone counts as nothing
// typed.
TEST(SendRows, TypedTextWinsOverChosenFilesWhichWinOverCopiedOnes) {
  const Paths chosen = {u"/home/u/a.txt", u"/home/u/b c.txt"};
  const Paths copied = {u"/home/u/文件.txt"};
  struct Case {
    const char* name;
    std::string typed;
    Paths chosen;
    Paths copied;
    PayloadKind kind;
    std::string text;
    Paths files;
    std::uint64_t serial;
    // How often the clipboard may be read: 0 when typed text or chosen files settle the matter, 1
    // otherwise, even if that read then finds nothing.
    int clipboardReads;
    const char* signature;
  };
  const Case cases[] = {
      {"typed text, trimmed", " \t hi\r\n", chosen, copied, PayloadKind::text, "hi", {}, 0, 0, "w8F434346648F6B96"},
      {"only white space: the chosen files", " \t\r\n ", chosen, copied, PayloadKind::chosenFiles, "", chosen, 9, 0,
       "m02C420EAAB24348F"},
      {"nothing typed or chosen: the clipboard's files",
       "",
       {},
       copied,
       PayloadKind::copiedFiles,
       "",
       copied,
       0,
       1,
       "c5508CC8A778D2FFA"},
      {"nothing at all", "  ", {}, {}, PayloadKind::none, "", {}, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // The clipboard is passed as a callback so that it is read on demand. The 9 is the serial of
    // the choice, and only a payload of chosen files may carry it; the other kinds expect 0.
    Payload payload = localsend::payloadOf(c.typed, c.chosen, 9, [&] {
      ++reads;
      // The lambda's deduced return type is a plain Paths, so the caller gets its own copy and the
      // table stays unchanged for later checks.
      return c.copied;
    });
    EXPECT_EQ(payload.kind, c.kind);
    EXPECT_EQ(payload.isText, c.kind == PayloadKind::text);
    EXPECT_EQ(payload.text, c.text);
    EXPECT_EQ(payload.files, c.files);
    EXPECT_EQ(payload.chosenSerial, c.serial);
    EXPECT_EQ(reads, c.clipboardReads);
    EXPECT_EQ(payload.signature, c.signature);
    // payloadOf leaves the wording empty. Title and the other texts appear only once wordPayload
    // has run, which worded does for the other tests.
    EXPECT_EQ(payload.title, "");
  }
}

// Checks the four texts wordPayload derives. Title names the first two files and counts the rest,
// subtitle gives the size or length, hint says what Enter does, and details joins count, size and
// origin.
TEST(SendRows, PayloadIsWordedFromItsKindAndSummary) {
  // The second path ends in a slash, yet it is titled "Photos". With three paths the title becomes
  // "a.txt, Photos and 1 more".
  const Paths three = {u"/home/u/a.txt", u"/home/u/Photos/", u"/home/u/c.txt"};
  const Paths share = {u"//nas/share/a.mkv", u"//nas/share/b.mkv"};
  const Paths two = {u"/home/u/a.txt", u"/home/u/b.txt"};
  const std::string eighty(80, 'n');
  struct Case {
    const char* name;
    Payload payload;
    const char* title;
    const char* subtitle;
    const char* hint;
    const char* details;
  };
  // "héllo 😀" counts as 8: five letters, a space, and two UTF-16 units for the emoji. The text of
  // 25 letters is cut to 20 plus an ellipsis in its title, while its length still reads 25. A
  // partial count becomes "at least" unless all of it lies on a share, so 12 files with 1 on a
  // share still read "at least 12 files · at least 3.0 MB".
  const Case cases[] = {
      {"text, length in UTF-16 units", worded("en", PayloadKind::text, {}, "héllo 😀"), "the text \"héllo 😀\"",
       "8 characters", "Enter sends this text", "8 characters"},
      {"long text, zh", worded("zh", PayloadKind::text, {}, "abcdefghijklmnopqrstuvwxy"),
       "文字「abcdefghijklmnopqrst…」", "25 个字", "Enter 发送这段文字", "25 个字"},
      {"three chosen files, counting", worded("en", PayloadKind::chosenFiles, three, ""), "a.txt, Photos and 1 more",
       "Counting…", "Enter sends the files chosen", "Counting… · chosen in the results"},
      {"three chosen files, counting, zh", worded("zh", PayloadKind::chosenFiles, three, ""), "a.txt、Photos 等 1 项",
       "正在统计…", "Enter 发送选中的文件", "正在统计… · 从搜索结果选的"},
      {"the root copied, counting", worded("en", PayloadKind::copiedFiles, {u"/"}, ""), "/", "Counting…",
       "Enter sends the files copied", "Counting… · copied to the clipboard"},
      {"two copied paths on a share", worded("en", PayloadKind::copiedFiles, share, "", counted(2, 0, true, 2)),
       "a.mkv, b.mkv", "on a network share", "Enter sends the 2 items copied",
       "2 items · on a network share · copied to the clipboard"},
      {"two copied paths on a share, zh", worded("zh", PayloadKind::copiedFiles, share, "", counted(2, 0, true, 2)),
       "a.mkv、b.mkv", "在网络位置上", "Enter 发送剪贴板里的 2 项", "共 2 项 · 在网络位置上 · 剪贴板里复制的"},
      {"one chosen path on a share", worded("en", PayloadKind::chosenFiles, {u"//nas/x"}, "", counted(1, 0, true, 1)),
       "x", "on a network share", "Enter sends the 1 item chosen",
       "1 item · on a network share · chosen in the results"},
      {"one chosen path on a share, zh",
       worded("zh", PayloadKind::chosenFiles, {u"//nas/x"}, "", counted(1, 0, true, 1)), "x", "在网络位置上",
       "Enter 发送选中的 1 项", "共 1 项 · 在网络位置上 · 从搜索结果选的"},
      {"chosen, counted in part",
       worded("en", PayloadKind::chosenFiles, two, "", counted(12, 3 * 1024 * 1024, true, 1)), "a.txt, b.txt",
       "at least 3.0 MB", "Enter sends at least 12 files chosen in the results",
       "at least 12 files · at least 3.0 MB · chosen in the results"},
      {"chosen, counted in part, zh",
       worded("zh", PayloadKind::chosenFiles, two, "", counted(12, 3 * 1024 * 1024, true)), "a.txt、b.txt",
       "至少 3.0 MB", "Enter 发送选中的至少 12 个文件", "共 至少 12 个文件 · 至少 3.0 MB · 从搜索结果选的"},
      {"copied, counted whole", worded("en", PayloadKind::copiedFiles, {u"/tmp/r.pdf"}, "", counted(1, 5120, false)),
       "r.pdf", "5 KB", "Enter sends the 1 file copied", "1 file · 5 KB · copied to the clipboard"},
      {"copied, counted whole, zh",
       worded("zh", PayloadKind::copiedFiles, {u"/tmp/r.pdf"}, "", counted(1, 5120, false)), "r.pdf", "5 KB",
       "Enter 发送剪贴板里的 1 个文件", "共 1 个文件 · 5 KB · 剪贴板里复制的"},
      {"nothing", worded("en", PayloadKind::none, {}, ""), "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.payload.title, c.title);
    EXPECT_EQ(c.payload.subtitle, c.subtitle);
    EXPECT_EQ(c.payload.hint, c.hint);
    EXPECT_EQ(c.payload.details, c.details);
  }

  // A long file name is shortened to 80 units.
  Payload longName = worded("en", PayloadKind::copiedFiles, {u"/tmp/" + std::u16string(85, u'n')}, "");
  // The folder is dropped before the cut, so the limit applies to the 85 letters alone and "/tmp/"
  // uses up none of it.
  EXPECT_EQ(longName.title, eighty + "…");
}

// The model is trimmed and left out when it only repeats the kind, whatever its case: "PHONE" adds
// nothing to a mobile device but is kept for a server. Types not known here, such as "toaster" or
// an empty one, count as computers.
TEST(SendRows, DeviceLabelNamesTheKindAndAModelThatSaysMore) {
  struct Case {
    const char* locale;
    const char* type;
    std::string model;
    std::string expected;
  };
  // The words that repeat a kind do not depend on the locale: the model "Computer" is dropped in
  // Chinese too, though the label then reads "电脑". Long models are cut at 40 bytes without
  // splitting a character, so fourteen characters of three bytes (42) become thirteen (39).
  const Case cases[] = {
      {"en", "mobile", "PHONE", "Phone"},
      {"zh", "mobile", "PHONE", "手机"},
      {"en", "mobile", "  Pixel 8\r\n", "Phone · Pixel 8"},
      {"en", "toaster", "", "Computer"},
      {"en", "toaster", "pc", "Computer"},
      {"en", "", "ThinkPad", "Computer · ThinkPad"},
      {"en", "desktop", "Linux", "Computer · Linux"},
      {"zh", "desktop", "Computer", "电脑"},
      {"zh", "web", "Browser", "网页"},
      {"en", "web", "Firefox", "Web · Firefox"},
      {"en", "headless", "CLI", "Command line"},
      {"zh", "headless", "headless", "命令行工具"},
      {"en", "server", "server", "Server"},
      {"zh", "server", "NAS", "服务器 · NAS"},
      {"en", "server", "phone", "Server · phone"},
      {"en", "server", std::string(50, 'm'), "Server · " + std::string(40, 'm')},
      // 14 three-byte characters: 13 fit in 40 bytes.
      {"en", "server", "中中中中中中中中中中中中中中", "Server · 中中中中中中中中中中中中中"},
  };
  for (const Case& c : cases) {
    localsend::DeviceInfo info;
    info.deviceType = c.type;
    info.deviceModel = c.model;
    // The message names locale and type because this table has no case names.
    EXPECT_EQ(localsend::deviceLabel(Wording(c.locale), info), c.expected) << c.locale << " " << c.type;
  }
}

// With a payload, the title says what goes to whom and the subtitle ends with the payload's hint.
// Without one, the title is the bare device name and the subtitle tells how to pick something, or
// to wait while a send is active.
TEST(SendRows, DeviceRowOffersWhatIsToBeSent) {
  const Device phone = device("Ana's Pixel", "FP1", "mobile", "Pixel 8");
  // An empty model, so that its rows show the label without a second part.
  const Device desk = device("Desk", "FP2", "desktop", "");
  const Payload none;
  const Payload text = worded("en", PayloadKind::text, {}, "hi");
  const Payload chosen =
      worded("zh", PayloadKind::chosenFiles, {u"/home/u/a.txt", u"/home/u/b.txt"}, "", counted(2, 2048, false));
  struct Case {
    const char* name;
    rendalo::Item row;
    // A std::string and not a const char*, because the last case inserts a signature that is only
    // computed at run time.
    std::string expected;
  };
  // In data, "what" holds the payload's signature and "clip" that of the clipboard's text. Any
  // clip value that is not empty adds the Ctrl+Enter action, which is why a short "AB" serves as
  // well as a real digest. The send action is expected in each case, even with nothing to send or
  // while another send is active.
  const Case cases[] = {
      {"nothing to send", localsend::deviceRow(Wording("en"), phone, none, "", false, "ls"),
       R"({"id":"dev-FP1","icon":"glyph:U+E8EA","title":"Ana's Pixel",
           "subtitle":"Phone · Pixel 8 · Copy files, or type after ls",
           "actions":[{"id":"send","title":"Send","key":"Enter"}],
           "data":{"fp":"FP1","what":"","clip":""}})"},
      {"nothing to send, text on the clipboard, zh",
       localsend::deviceRow(Wording("zh"), phone, none, "8F434346648F6B96", false, "ls"),
       R"({"id":"dev-FP1","icon":"glyph:U+E8EA","title":"Ana's Pixel",
           "subtitle":"手机 · Pixel 8 · 先复制文件，或在「ls」后面打字",
           "actions":[{"id":"send","title":"发送","key":"Enter"},
                      {"id":"sendClipText","title":"把剪贴板里的文字发过去","key":"Ctrl+Enter"}],
           "data":{"fp":"FP1","what":"","clip":"8F434346648F6B96"}})"},
      {"nothing to send, text on the clipboard", localsend::deviceRow(Wording("en"), phone, none, "AB", false, "ls"),
       R"({"id":"dev-FP1","icon":"glyph:U+E8EA","title":"Ana's Pixel",
           "subtitle":"Phone · Pixel 8 · Copy files, or type after ls",
           "actions":[{"id":"send","title":"Send","key":"Enter"},
                      {"id":"sendClipText","title":"Send the clipboard's text","key":"Ctrl+Enter"}],
           "data":{"fp":"FP1","what":"","clip":"AB"}})"},
      {"a send is active", localsend::deviceRow(Wording("en"), desk, none, "", true, "ls"),
       R"({"id":"dev-FP2","icon":"glyph:U+E7F4","title":"Desk",
           "subtitle":"Computer · Wait until this send is done",
           "actions":[{"id":"send","title":"Send","key":"Enter"}],
           "data":{"fp":"FP2","what":"","clip":""}})"},
      {"a send is active, zh", localsend::deviceRow(Wording("zh"), desk, none, "", true, "ls"),
       R"({"id":"dev-FP2","icon":"glyph:U+E7F4","title":"Desk",
           "subtitle":"电脑 · 等这次发完再发",
           "actions":[{"id":"send","title":"发送","key":"Enter"}],
           "data":{"fp":"FP2","what":"","clip":""}})"},
      {"a typed text", localsend::deviceRow(Wording("en"), desk, text, "", false, "ls"),
       R"({"id":"dev-FP2","icon":"glyph:U+E7F4","title":"Send the text \"hi\" to Desk",
           "subtitle":"Computer · 2 characters · Enter sends this text",
           "actions":[{"id":"send","title":"Send","key":"Enter"}],
           "data":{"fp":"FP2","what":"w8F434346648F6B96","clip":""}})"},
      {"chosen files, zh", localsend::deviceRow(Wording("zh"), phone, chosen, "", false, "ls"),
       R"({"id":"dev-FP1","icon":"glyph:U+E8EA","title":"发给 Ana's Pixel：a.txt、b.txt",
           "subtitle":"手机 · Pixel 8 · 2 KB · Enter 发送选中的 2 个文件",
           "actions":[{"id":"send","title":"发送","key":"Enter"}],
           "data":{"fp":"FP1","what":")" +
           chosen.signature + R"(","clip":""}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dumped(c.row), normal(c.expected));
  }

  struct Icon {
    const char* type;
    const char* icon;
  };
  // A type that is not known falls back to the desktop icon, in line with its label "Computer".
  // Web has an icon of its own, while headless and server share one.
  const Icon icons[] = {{"mobile", "glyph:U+E8EA"}, {"web", "glyph:U+E774"},     {"headless", "glyph:U+E968"},
                        {"server", "glyph:U+E968"}, {"desktop", "glyph:U+E7F4"}, {"toaster", "glyph:U+E7F4"}};
  for (const Icon& i : icons) {
    rendalo::Item row = localsend::deviceRow(Wording("en"), device("x", "F", i.type, ""), none, "", false, "ls");
    EXPECT_EQ(row.icon(), i.icon) << i.type;
  }
}

// The defaults describe a send that has moved no bytes, has no measured rate and has had no PIN
// refused, so a case spells out only what its phase needs.
SendProgress progress(SendPhase phase, bool text, std::uint64_t files, std::uint64_t total, std::uint64_t sent = 0,
                      double rate = 0, bool pinRejected = false) {
  SendProgress progress;
  progress.phase = phase;
  progress.alias = "Ana";
  progress.text = text;
  progress.files = files;
  progress.totalBytes = total;
  progress.sentBytes = sent;
  progress.rate = rate;
  progress.pinRejected = pinRejected;
  return progress;
}

TEST(SendRows, SendProgressRowFollowsThePhases) {
  // Hide and cancel go with preparing, asking and sending. Waiting for a PIN replaces them with
  // the pin pair, where Enter sends with the PIN and Ctrl+Enter still cancels.
  const char* const hideEn =
      R"([{"id":"background","title":"Hide","key":"Enter"},{"id":"cancelSend","title":"Cancel","key":"Ctrl+Enter"}])";
  const char* const hideZh =
      R"([{"id":"background","title":"隐藏","key":"Enter"},{"id":"cancelSend","title":"取消发送","key":"Ctrl+Enter"}])";
  const char* const pinEn =
      R"([{"id":"pin","title":"Send with this PIN","key":"Enter"},{"id":"cancelSend","title":"Cancel","key":"Ctrl+Enter"}])";
  // In Chinese, cancelling is worded differently here than in hideZh, although the id is
  // cancelSend in both.
  const char* const pinZh =
      R"([{"id":"pin","title":"用这个密码发","key":"Enter"},{"id":"cancelSend","title":"不发了","key":"Ctrl+Enter"}])";
  struct Case {
    const char* locale;
    SendProgress progress;
    const char* title;
    const char* subtitle;
    const char* actions;
  };
  // Percentages are rounded down: 2 of 3 bytes gives 66%. A total of 0 gives 0% and must not lead
  // to a division by zero. The rate is shown at 1024 bytes a second, as "1 KB/s", but left out at
  // 0.5 and at 0. While preparing, no files yet means "Looking at the files", and 3 files of 2048
  // bytes read "3 files · 2 KB".
  const Case cases[] = {
      {"en", progress(SendPhase::preparing, true, 1, 2), "Getting ready to send to Ana…", "the text", hideEn},
      {"zh", progress(SendPhase::preparing, true, 1, 2), "正在准备发给 Ana…", "文字", hideZh},
      {"en", progress(SendPhase::preparing, false, 0, 0), "Getting ready to send to Ana…", "Looking at the files",
       hideEn},
      {"zh", progress(SendPhase::preparing, false, 0, 0), "正在准备发给 Ana…", "正在看要发的文件", hideZh},
      {"en", progress(SendPhase::preparing, false, 3, 2048), "Getting ready to send to Ana…", "3 files · 2 KB", hideEn},
      {"en", progress(SendPhase::asking, false, 3, 2048), "Waiting for Ana to accept…",
       "It starts once they accept · 3 files · 2 KB", hideEn},
      {"zh", progress(SendPhase::asking, true, 1, 5), "等 Ana 接收…", "对方点了接收就开始发 · 文字 · 5 B", hideZh},
      {"en", progress(SendPhase::waitingForPin, false, 3, 2048), "Ana wants a PIN",
       "Type their PIN after ls, then Enter", pinEn},
      {"en", progress(SendPhase::waitingForPin, false, 3, 2048, 0, 0, true), "Ana says the PIN is wrong",
       "Type their PIN after ls, then Enter", pinEn},
      {"zh", progress(SendPhase::waitingForPin, false, 3, 2048), "Ana 要接收密码",
       "在「ls」后面输入对方的密码，再按 Enter", pinZh},
      {"zh", progress(SendPhase::waitingForPin, true, 1, 5, 0, 0, true), "Ana 说密码不对",
       "在「ls」后面输入对方的密码，再按 Enter", pinZh},
      {"en", progress(SendPhase::sending, false, 2, 2 * 1024 * 1024, 1024 * 1024, 1024), "Sending to Ana · 50%",
       "1.0 MB / 2.0 MB · 1 KB/s", hideEn},
      {"zh", progress(SendPhase::sending, false, 2, 0, 0, 0.5), "正在发给 Ana · 0%", "0 B / 0 B", hideZh},
      {"en", progress(SendPhase::sending, false, 1, 3, 2), "Sending to Ana · 66%", "2 B / 3 B", hideEn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.title);
    rendalo::Item row = localsend::sendProgressRow(Wording(c.locale), c.progress, "ls");
    // Title and subtitle are pasted into the JSON as they are, so a new case containing a quote or
    // backslash must escape it for JSON itself.
    std::string expected = std::string(R"({"id":"send","icon":"glyph:U+E724","title":")") + c.title +
                           R"(","subtitle":")" + c.subtitle + R"(","actions":)" + c.actions + "}";
    EXPECT_EQ(dumped(row), normal(expected));
  }
}

// The outcome's kind selects the one follow-up action: sending again, searching again when another
// device answered, or just dismissing the row. A cancelled send gets no row at all.
TEST(SendRows, LastSendRowWordsTheResultAndPicksItsFollowUp) {
  struct Case {
    const char* locale;
    SendOutcome::Kind kind;
    const char* action;  // nullptr: no row
  };
  const Case cases[] = {
      {"en", SendOutcome::Kind::sent, "resend"},        {"zh", SendOutcome::Kind::declined, "resend"},
      {"en", SendOutcome::Kind::wrongDevice, "search"}, {"zh", SendOutcome::Kind::tooManyFiles, "dismissSent"},
      {"en", SendOutcome::Kind::cancelled, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(localsend::sendOutcomeKindName(c.kind));
    const Wording wording(c.locale);
    SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.device = "Ana";
    outcome.files = 2;
    outcome.bytes = 2048;
    // The outcome is dated 61 s before kNow, which is worded as one whole minute.
    std::optional<rendalo::Item> row = localsend::lastSendRow(wording, outcome, kNow - 61 * kSecond, kNow);
    if (c.action == nullptr) {
      EXPECT_FALSE(row.has_value());
      continue;
    }
    // Has to be an ASSERT, as the row is dereferenced below.
    ASSERT_TRUE(row.has_value());
    // The expected words come from the same Wording the row uses. This test therefore checks how
    // they are placed, together with the action id and the age in front of the subtitle, but not
    // the words themselves.
    localsend::SendOutcomeText text = wording.sendOutcomeText(outcome);
    const std::string ago = wording.isChinese() ? "1 分钟前" : "1 min ago";
    base::Json expected =
        base::Json::makeObject({{"id", "sent"},
                                {"icon", "glyph:U+E724"},
                                {"title", text.title},
                                {"subtitle", ago + " · " + text.subtitle},
                                {"actions", base::Json::makeArray({base::Json::makeObject(
                                                {{"id", c.action}, {"title", text.actionTitle}, {"key", "Enter"}})})}});
    // The expectation is already a Json value, so only the brackets are added and normal is not
    // needed.
    EXPECT_EQ(dumped(*row), "[" + expected.dump() + "]");
  }
}

// The result is due while it is less than 120 s old, nothing is sending, and a send is known to
// have started no later than the result came. A newer start means the result belongs to an earlier
// send.
TEST(SendRows, LastSendIsDueForTwoMinutesWhileNothingIsSending) {
  struct Case {
    const char* name;
    SteadyNanos outcomeAt;
    std::optional<SteadyNanos> startedAt;
    bool sending;
    bool due;
  };
  // Pairs on either side of a limit: 119 s is still due and 120 s is not; a start at the very
  // moment of the result counts, one 5 s later does not. The last case meets all other conditions,
  // so only the sending flag can turn it down.
  const Case cases[] = {
      {"119 s old", kNow - 119 * kSecond, kNow - 200 * kSecond, false, true},
      {"120 s old", kNow - 120 * kSecond, kNow - 200 * kSecond, false, false},
      {"ended as it started", kNow - 10 * kSecond, kNow - 10 * kSecond, false, true},
      {"a newer send started", kNow - 10 * kSecond, kNow - 5 * kSecond, false, false},
      {"no send started", kNow - 10 * kSecond, std::nullopt, false, false},
      {"something is sending", kNow - 10 * kSecond, kNow - 20 * kSecond, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localsend::lastSendDue(c.outcomeAt, c.startedAt, c.sending, kNow), c.due) << c.name;
  }
}

// These rows stand in when there is no device to list. The payload row joins "To send:" with the
// payload's title, and its details with a note that no device was found; Enter searches again in
// all of them.
TEST(SendRows, SearchAndPayloadRows) {
  const Payload chosen =
      worded("en", PayloadKind::chosenFiles, {u"/home/u/a.txt", u"/home/u/Photos/", u"/home/u/c.txt"}, "");
  const Payload share =
      worded("zh", PayloadKind::copiedFiles, {u"//nas/share/a.mkv", u"//nas/share/b.mkv"}, "", counted(2, 0, true, 2));
  const Payload text = worded("en", PayloadKind::text, {}, "hi");
  struct Case {
    const char* name;
    rendalo::Item row;
    const char* expected;
  };
  // Only chosen files offer clearFiles on Ctrl+Enter. Copied files and typed text have no such
  // action, so their rows carry search alone.
  const Case cases[] = {
      {"searching", localsend::deviceSearchRow(Wording("en"), true),
       R"({"id":"search","icon":"glyph:U+E721","title":"Looking for devices nearby…",
           "subtitle":"They need LocalSend open, on the same network as this PC · Enter looks again",
           "actions":[{"id":"search","title":"Look again","key":"Enter"}]})"},
      {"searching, zh", localsend::deviceSearchRow(Wording("zh"), true),
       R"({"id":"search","icon":"glyph:U+E721","title":"正在找附近的设备…",
           "subtitle":"对方要打开 LocalSend，并且和这台电脑连着同一个网络 · Enter 再找一次",
           "actions":[{"id":"search","title":"再找一次","key":"Enter"}]})"},
      {"not searching", localsend::deviceSearchRow(Wording("en"), false),
       R"({"id":"search","icon":"glyph:U+E721","title":"No devices found nearby",
           "subtitle":"Open LocalSend there, on the same Wi-Fi, then Enter looks again",
           "actions":[{"id":"search","title":"Look again","key":"Enter"}]})"},
      {"not searching, zh", localsend::deviceSearchRow(Wording("zh"), false),
       R"({"id":"search","icon":"glyph:U+E721","title":"附近没找到设备",
           "subtitle":"对方打开 LocalSend、连上同一个 Wi-Fi 以后，按 Enter 再找一次",
           "actions":[{"id":"search","title":"再找一次","key":"Enter"}]})"},
      {"chosen files offer Not these", localsend::payloadRow(Wording("en"), chosen),
       R"({"id":"payload","icon":"glyph:U+E8A5","title":"To send: a.txt, Photos and 1 more",
           "subtitle":"Counting… · chosen in the results · No device yet: Enter looks again",
           "actions":[{"id":"search","title":"Look again","key":"Enter"},
                      {"id":"clearFiles","title":"Not these","key":"Ctrl+Enter"}]})"},
      {"copied files on a share, zh", localsend::payloadRow(Wording("zh"), share),
       R"({"id":"payload","icon":"glyph:U+E8A5","title":"要发送：a.mkv、b.mkv",
           "subtitle":"共 2 项 · 在网络位置上 · 剪贴板里复制的 · 还没找到设备，Enter 再找一次",
           "actions":[{"id":"search","title":"再找一次","key":"Enter"}]})"},
      {"a text", localsend::payloadRow(Wording("en"), text),
       R"({"id":"payload","icon":"glyph:U+E8A5","title":"To send: the text \"hi\"",
           "subtitle":"2 characters · No device yet: Enter looks again",
           "actions":[{"id":"search","title":"Look again","key":"Enter"}]})"},
  };
  // The rows were built while the table was set up, so the trace names the case for the comparison
  // only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dumped(c.row), normal(c.expected));
  }
}

}  // namespace
