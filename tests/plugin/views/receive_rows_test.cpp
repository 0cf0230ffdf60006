// The receiving side's rows: states made by hand, compared with the exact JSON the
// launcher gets, in both languages where the texts differ.
#include "plugin/views/receive_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "tests/plugin/views/receive_rows_fixture.h"

namespace {

using localsend::FileInfo;
using localsend::IncomingRequest;
using localsend::Wording;
using namespace localsend_testing;

// Builds a request with a running total of its files' sizes. The id is always 7, hence "req-7" and
// the "request":7 in the expected rows. The deadline is a point in time, not a duration, so
// callers pass kNow plus what should be left.
IncomingRequest request(std::vector<std::string> names, bool verified, SteadyNanos deadline) {
  IncomingRequest request;
  request.id = 7;
  request.sender.alias = "Ana";
  request.verified = verified;
  request.deadline = deadline;
  for (std::size_t i = 0; i < names.size(); ++i) {
    FileInfo file;
    file.id = std::to_string(i);
    file.fileName = names[i];
    // Only the second file is 2,048 bytes. Two files then add up to 2,148 bytes and three to
    // 2,248, and both totals are shown as "2 KB", while the preview shows "100 B" and "2 KB" per
    // file.
    file.size = i == 1 ? 2048 : 100;
    request.totalSize += file.size;
    request.files.push_back(file);
  }
  return request;
}

// The time left is cut to whole seconds: 90.5 s shows as 90, 0.999 s as 0, and a deadline already
// passed also as 0, never as a negative number.
TEST(ReceiveRows, IncomingRequestNamesTwoFilesCountsDownAndWarnsOfOldVersions) {
  // 40 digits, five letters and the ending. The subtitle cuts the name after 40 characters and
  // adds "…", while the preview lists it in full.
  const std::string longName = "0123456789012345678901234567890123456789ABCDE.jpg";
  struct Case {
    const char* name;
    const char* locale;
    IncomingRequest request;
    // The row shows only the folder's last part. A closing slash is ignored, so "/home/u/Inbox/"
    // reads "Inbox", and the default folder gets its name in the row's language.
    std::u16string target;
    std::string expected;
  };
  // The subtitle names at most two files and marks further ones with "…" or 「等」. For an unverified
  // sender, the warning comes last in "subtitle" but ahead of the countdown in "subtitleAway", so
  // the two texts can't be built by appending the same parts.
  const Case cases[] = {
      {"two files, verified, 90.5 s left", "en", request({"a.txt", longName}, true, kNow + 90 * kSecond + kSecond / 2),
       u"/home/u/Inbox/",
       R"({"id":"req-7","icon":"glyph:U+E896",
           "title":"Receive 2 files from Ana · 2 KB",
           "subtitle":"a.txt, 0123456789012345678901234567890123456789… · into Inbox · declined in 90 s",
           "subtitleAway":"Press ↑ to pick it, then Enter accepts · declined in 90 s",
           "preview":{"text":"a.txt  100 B\n0123456789012345678901234567890123456789ABCDE.jpg  2 KB\n"},
           "actions":[{"id":"accept","title":"Accept","key":"Enter"},
                      {"id":"decline","title":"Decline","key":"Ctrl+Enter"}],
           "data":{"request":7}})"},
      {"three files, unverified, less than a second left", "en",
       request({"a.txt", "b.txt", "c.txt"}, false, kNow + 999 * localsend::kMillisecond), kDefaultFolder,
       R"({"id":"req-7","icon":"glyph:U+E896",
           "title":"Receive 3 files from Ana · 2 KB",
           "subtitle":"a.txt, b.txt… · into Downloads · declined in 0 s · an old version: its identity is not checked",
           "subtitleAway":"Press ↑ to pick it, then Enter accepts · an old version: its identity is not checked · declined in 0 s",
           "preview":{"text":"a.txt  100 B\nb.txt  2 KB\nc.txt  100 B\n"},
           "actions":[{"id":"accept","title":"Accept","key":"Enter"},
                      {"id":"decline","title":"Decline","key":"Ctrl+Enter"}],
           "data":{"request":7}})"},
      {"three files, deadline passed", "zh", request({"a.txt", "b.txt", "c.txt"}, false, kNow - 5 * kSecond),
       kDefaultFolder,
       R"({"id":"req-7","icon":"glyph:U+E896",
           "title":"接收 Ana 的 3 个文件 · 2 KB",
           "subtitle":"a.txt、b.txt 等 · 存到「下载」· 还有 0 秒，不答就拒绝 · 对方是老版本，身份没法核对",
           "subtitleAway":"按 ↑ 选中，再 Enter 接收 · 对方是老版本，身份没法核对 · 还有 0 秒，不答就拒绝",
           "preview":{"text":"a.txt  100 B\nb.txt  2 KB\nc.txt  100 B\n"},
           "actions":[{"id":"accept","title":"接收","key":"Enter"},
                      {"id":"decline","title":"拒绝","key":"Ctrl+Enter"}],
           "data":{"request":7}})"},
      {"two files, verified, Chinese", "zh", request({"a.txt", "b.txt"}, true, kNow + 120 * kSecond), u"/srv/in",
       R"({"id":"req-7","icon":"glyph:U+E896",
           "title":"接收 Ana 的 2 个文件 · 2 KB",
           "subtitle":"a.txt、b.txt · 存到「in」· 还有 120 秒，不答就拒绝",
           "subtitleAway":"按 ↑ 选中，再 Enter 接收 · 还有 120 秒，不答就拒绝",
           "preview":{"text":"a.txt  100 B\nb.txt  2 KB\n"},
           "actions":[{"id":"accept","title":"接收","key":"Enter"},
                      {"id":"decline","title":"拒绝","key":"Ctrl+Enter"}],
           "data":{"request":7}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is passed in as kNow, which makes the countdown the same on every run.
    rendalo::Item row = localsend::incomingRequestRow(Wording(c.locale), c.request, c.target, kDefaultFolder, kNow);
    // The dump works on a list of rows, so the single row is wrapped in one, and the expected
    // object gets its brackets after it has been normalised.
    EXPECT_EQ(dumped({row}), "[" + normal(c.expected) + "]");
  }
}

TEST(ReceiveRows, RequestOfTwentyOneFilesListsTwentyAndCountsTheRest) {
  std::vector<std::string> names;
  for (int i = 1; i <= 21; ++i) names.push_back("f" + std::to_string(i));
  IncomingRequest big = request(names, true, kNow + 60 * kSecond);
  // Makes each preview line end in "1 B", even for the second file. The total keeps its earlier
  // sum, which does no harm because only the preview is compared.
  for (FileInfo& file : big.files) file.size = 1;

  std::string lines;
  // A preview line is the name, two spaces, the size and a line break. The closing count then
  // starts on a line of its own and has no break after it.
  for (int i = 1; i <= 20; ++i) lines += "f" + std::to_string(i) + "  1 B\n";
  EXPECT_EQ(localsend::incomingRequestRow(Wording("en"), big, kDefaultFolder, kDefaultFolder, kNow).preview(),
            lines + "… and 1 more");
  EXPECT_EQ(localsend::incomingRequestRow(Wording("zh"), big, kDefaultFolder, kDefaultFolder, kNow).preview(),
            lines + "……还有 1 个");
  // Exactly 20 files: no closing line.
  big.files.pop_back();
  // At the limit itself the preview is the 20 lines alone, the last one still ending in a line
  // break.
  EXPECT_EQ(localsend::incomingRequestRow(Wording("en"), big, kDefaultFolder, kDefaultFolder, kNow).preview(), lines);
}

TEST(ReceiveRows, RowsOfWhatRunsAndWhatHappened) {
  // One of three megabytes received gives 33%, with the fraction dropped, and 2,048 bytes a second
  // reads "2 KB/s". The id comes back as the row's "session".
  localsend::ReceiveProgress running;
  running.sender.alias = "Ana";
  running.files = 3;
  running.done = 1;
  running.totalBytes = 3 * 1024 * 1024;
  running.receivedBytes = 1024 * 1024;
  running.speed = 2048;
  running.id = 12;
  // Sizes and speed keep their defaults, so the total is zero. The row must show 0% without
  // dividing by that total, and it leaves the speed out altogether.
  localsend::ReceiveProgress empty;
  empty.sender.alias = "Ana";
  empty.files = 1;

  // The subtitle puts the text on one line by turning the break into a space, while the preview
  // and the copied text keep the break. The age of 90 s reads as "1 min ago", rounded down.
  localsend::ReceivedText twoLines{4, "Ana", "first line\nsecond line", kNow - 90 * kSecond};
  // One character over what the subtitle shows: the expected row has 60 of them and "…", but all
  // 61 in the preview and in the copied text.
  const std::string sixtyOne(61, 'x');
  localsend::ReceivedText longText{5, "Ana", sixtyOne, kNow};

  localsend::LastReceived intoDefault{2, "Ana", kDefaultFolder, kNow - 3 * 60 * kSecond};
  // The closing slash checks that the folder is still named "Photos". The age of zero gives 「刚才」
  // instead of a number of minutes.
  localsend::LastReceived intoShare{1, "Ana", u"/mnt/share/Photos/", kNow};

  const Wording en("en");
  const Wording zh("zh");
  // The rows are made while the table is being filled, so the loop below only compares them, and a
  // crash in building one would not carry the case's name.
  struct Case {
    const char* name;
    rendalo::Item row;
    std::string expected;
  };
  const Case cases[] = {
      {"start failure, en", localsend::startFailureRow(en, "port in use"),
       R"({"id":"broken","icon":"glyph:U+E7BA","title":"LAN transfer could not start",
           "subtitle":"port in use · Enter opens the settings",
           "actions":[{"id":"settings","title":"Open settings","key":"Enter"}]})"},
      {"start failure, zh", localsend::startFailureRow(zh, "port in use"),
       R"({"id":"broken","icon":"glyph:U+E7BA","title":"局域网传输没能启动",
           "subtitle":"port in use · Enter 打开设置",
           "actions":[{"id":"settings","title":"打开设置","key":"Enter"}]})"},
      {"receive progress, en", localsend::receiveProgressRow(en, running),
       R"({"id":"recv","icon":"glyph:U+E896","title":"Receiving 3 files from Ana · 33%",
           "subtitle":"1.0 MB / 3.0 MB · 2 KB/s · 1 done",
           "actions":[{"id":"background","title":"Hide","key":"Enter"},
                      {"id":"cancelReceive","title":"Cancel","key":"Ctrl+Enter"}],
           "data":{"session":12}})"},
      {"receive progress of nothing yet, zh", localsend::receiveProgressRow(zh, empty),
       R"({"id":"recv","icon":"glyph:U+E896","title":"正在接收 Ana 的 1 个文件 · 0%",
           "subtitle":"0 B / 0 B · 已收完 0 个",
           "actions":[{"id":"background","title":"隐藏","key":"Enter"},
                      {"id":"cancelReceive","title":"取消接收","key":"Ctrl+Enter"}],
           "data":{"session":0}})"},
      {"text, en", localsend::receivedTextRow(en, twoLines, kNow),
       R"({"id":"text-4","icon":"glyph:U+E8BD","title":"Text from Ana",
           "subtitle":"「first line second line」· 1 min ago · Enter copies",
           "preview":{"text":"first line\nsecond line"},"copy":"first line\nsecond line",
           "actions":[{"id":"copyText","title":"Copy","key":"Enter"}],"data":{"text":4}})"},
      {"long text, zh", localsend::receivedTextRow(zh, longText, kNow),
       R"({"id":"text-5","icon":"glyph:U+E8BD","title":"Ana 发来的文字",
           "subtitle":"「)" +
           std::string(60, 'x') + R"(…」· 刚才 · Enter 复制",
           "preview":{"text":")" +
           sixtyOne + R"("},"copy":")" + sixtyOne + R"(",
           "actions":[{"id":"copyText","title":"复制","key":"Enter"}],"data":{"text":5}})"},
      {"last receive, en", localsend::lastReceivedRow(en, intoDefault, kDefaultFolder, kNow),
       R"({"id":"outcome","icon":"glyph:U+E8B7","title":"Received 2 files from Ana",
           "subtitle":"In Downloads · 3 min ago · Enter opens the folder",
           "actions":[{"id":"openFolder","title":"Open the folder","key":"Enter"}]})"},
      {"last receive, zh", localsend::lastReceivedRow(zh, intoShare, kDefaultFolder, kNow),
       R"({"id":"outcome","icon":"glyph:U+E8B7","title":"收到了 Ana 的 1 个文件",
           "subtitle":"存在「Photos」· 刚才 · Enter 打开文件夹",
           "actions":[{"id":"openFolder","title":"打开文件夹","key":"Enter"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dumped({c.row}), "[" + normal(c.expected) + "]");
  }
}

TEST(ReceiveRows, TextPreviewIsCutAtFourThousandBytesOnACharacterBoundary) {
  // 1999 two-byte characters and a three-byte one: 4001 bytes, the last one cut whole.
  std::string text;
  // In UTF-8 these take 3,998 bytes, so a plain cut at 4,000 would keep two of the three bytes of
  // the last character and leave invalid text.
  for (int i = 0; i < 1999; ++i) text += "é";
  text += "中";
  localsend::ReceivedText received{1, "Ana", text, kNow};
  rendalo::Item row = localsend::receivedTextRow(Wording("en"), received, kNow);
  // The cut goes back to the last whole character, which may leave the preview a little under the
  // limit.
  EXPECT_EQ(row.preview(), text.substr(0, 3998));
  // Only the preview is shortened. What the user copies has to be the complete text.
  EXPECT_EQ(row.copy, text);
}

// Several cases set two obstacles at once to fix which one is reported: receiving off comes before
// no network, no network before a missing port, a missing port before a public network beside a
// receiving one, and an unreachable folder before the firewall. Reordering those checks breaks a
// case here.
TEST(ReceiveRows, FirstThingThatKeepsFilesOutStandsAlone) {
  // The texts that name the system's firewall and network categories are in the
  // _posix and _win tests.
  const ReceiveRowsCase cases[] = {
      {"status not known yet", "en", [](ReceiveStatus& s) { s.network.statusKnown = false; }, std::nullopt, true, "[]"},
      {"all fine", "en", [](ReceiveStatus&) {}, std::nullopt, false, std::string("[") + kStatusEn + "]"},
      {"folder checked and reachable", "en", [](ReceiveStatus&) {}, true, false, std::string("[") + kStatusEn + "]"},
      {"receiving off comes before no network", "en",
       [](ReceiveStatus& s) {
         // Each of these two obstacles has a row of its own. With receiving off, joining a network
         // would not help, so that setting is named first.
         s.receive = false;
         s.network.networks.clear();
         s.network.connected = false;
       },
       std::nullopt, true,
       R"([{"id":"hint-off","icon":"glyph:U+E946","title":"Receiving is off",
            "subtitle":"Turn on receiving in the plugin's settings so that devices nearby can send · Enter opens them",
            "actions":[{"id":"settings","title":"Open settings","key":"Enter"}]}])"},
      {"receiving off, zh", "zh", [](ReceiveStatus& s) { s.receive = false; }, std::nullopt, true,
       R"([{"id":"hint-off","icon":"glyph:U+E946","title":"接收已关闭",
            "subtitle":"插件设置里打开「接收文件」，附近的设备才能发过来 · Enter 打开设置",
            "actions":[{"id":"settings","title":"打开设置","key":"Enter"}]}])"},
      {"no network and port 0: the network comes first", "zh",
       [](ReceiveStatus& s) {
         s.network.networks.clear();
         s.network.connected = false;
         // Port 0 stands for no port taken, and alone it gives "hint-port". Here it must not show,
         // because the missing network comes first.
         s.network.port = 0;
       },
       std::nullopt, true,
       R"([{"id":"hint-nonet","icon":"glyph:U+E7BA","title":"没有连上网络",
            "subtitle":"连上 Wi-Fi 或网线以后，附近的设备才能找到这台电脑 · Enter 再看一次",
            "actions":[{"id":"recheck","title":"再看一次","key":"Enter"}]}])"},
      {"no network, en", "en",
       [](ReceiveStatus& s) {
         s.network.networks.clear();
         s.network.connected = false;
       },
       std::nullopt, true,
       R"([{"id":"hint-nonet","icon":"glyph:U+E7BA","title":"Not connected",
            "subtitle":"Join a Wi-Fi or plug in a cable so that devices nearby can find this PC · Enter looks again",
            "actions":[{"id":"recheck","title":"Look again","key":"Enter"}]}])"},
      {"a public network beside a receiving one, port 0: the port wins", "en",
       [](ReceiveStatus& s) {
         // With a working port, this network would only add a hint below the status row. With port
         // 0 there is no status row, and the hint about the ports stands alone.
         s.network.networks.push_back(cafe(NetworkCategory::public_));
         s.network.port = 0;
       },
       std::nullopt, true,
       R"([{"id":"hint-port","icon":"glyph:U+E7BA","title":"This PC cannot receive files",
            "subtitle":"Ports 53317 to 53320 are all taken by other programs. Close one, then Enter tries again",
            "actions":[{"id":"recheck","title":"Try again","key":"Enter"}]}])"},
      {"port 0, zh", "zh", [](ReceiveStatus& s) { s.network.port = 0; }, std::nullopt, true,
       R"([{"id":"hint-port","icon":"glyph:U+E7BA","title":"这台电脑现在收不到文件",
            "subtitle":"端口 53317 到 53320 都被别的程序占着。关掉其中一个，再按 Enter 试一次",
            "actions":[{"id":"recheck","title":"再试一次","key":"Enter"}]}])"},
      {"folder unreachable", "en", [](ReceiveStatus& s) { s.receiveFolder = u"/media/usb/Inbox"; }, false, true,
       R"([{"id":"hint-folder","icon":"glyph:U+E7BA","title":"Files cannot be saved in Inbox",
            "subtitle":"It cannot be reached now (a disk pulled out, a share gone): whatever is sent is refused · Enter for settings",
            "actions":[{"id":"settings","title":"Settings","key":"Enter"}]}])"},
      {"folder unreachable, zh, before the firewall", "zh",
       [](ReceiveStatus& s) {
         // The path only supplies the name "Inbox" for the title. That the folder can't be reached
         // is told by the false passed beside the change, since the rows are made from the given
         // values.
         s.receiveFolder = u"/media/usb/Inbox";
         // Taken alone, these firewall values give "hint-firewall", as the posix test shows, so
         // this case proves that the folder is looked at first.
         s.firewall = {true, true, false, false};
       },
       false, true,
       R"([{"id":"hint-folder","icon":"glyph:U+E7BA","title":"收到的文件存不进「Inbox」",
            "subtitle":"那个位置现在打不开（盘拔了，或者网络断了），别的设备发来的都会被拒绝 · Enter 改设置",
            "actions":[{"id":"settings","title":"改设置","key":"Enter"}]}])"},
      {"firewall with an allowing rule", "en",
       [](ReceiveStatus& s) {
         // Probed, on, with an allowing rule and no blocking one: nothing keeps files out, so the
         // status row stands alone.
         s.firewall = {true, true, true, false};
       },
       std::nullopt, false, std::string("[") + kStatusEn + "]"},
      {"firewall on but not probed", "en",
       [](ReceiveStatus& s) {
         // Until the firewall has been probed, its missing rules mean nothing. The same values
         // with the first one true would give the hint.
         s.firewall = {false, true, false, false};
       },
       std::nullopt, false, std::string("[") + kStatusEn + "]"},
  };
  for (const ReceiveRowsCase& c : cases) expectReceiveRows(c);
}

// Covers the optional parts of the status row: the PIN note in the subtitle, and the second
// action, which takes back the permission for one network and names that network in the row's
// data.
TEST(ReceiveRows, StatusRowTellsOfThePinAndForgetsOnlyTheFirstAllowedNetwork) {
  ReceiveStatus status = fine();
  status.deviceName = "书房电脑";
  status.receiveFolder = u"/home/u/Incoming";
  status.pinSet = true;
  // Neither an unknown nor a public category brings a hint as long as the network receives, so the
  // status row is the only one expected.
  status.network.networks = {home(), network("eth0", "{office}", NetworkCategory::unknown, true),
                             network("eth1", "{lab}", NetworkCategory::public_, true)};
  // Listed in the opposite order to the networks above. The expected "{office}" shows that "first"
  // follows the order of the networks and not that of this list. The home network comes before
  // both but is passed over, as it is not in the list.
  status.allowedNetworkIds = {"{lab}", "{office}"};
  struct Case {
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"zh", R"([{"id":"status","icon":"glyph:U+E946","title":"别的设备看到的名字：书房电脑",
                  "subtitle":"收到的文件存到「Incoming」 · 要密码 · Enter 改设置",
                  "actions":[{"id":"settings","title":"改设置","key":"Enter"},
                             {"id":"forgetNetwork","title":"不在这个网络上接收","key":"Ctrl+Enter"}],
                  "data":{"port":53317,"network":"{office}"}}])"},
      {"en",
       R"([{"id":"status","icon":"glyph:U+E946","title":"Other devices see this PC as 书房电脑",
                  "subtitle":"Files received go to Incoming · PIN set · Enter for settings",
                  "actions":[{"id":"settings","title":"Settings","key":"Enter"},
                             {"id":"forgetNetwork","title":"Stop receiving on this network","key":"Ctrl+Enter"}],
                  "data":{"port":53317,"network":"{office}"}}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Starts as true so that the check for false below proves the call has set it.
    bool problem = true;
    std::vector<rendalo::Item> rows =
        localsend::receiveRows(Wording(c.locale), status, std::nullopt, kDefaultFolder, &problem);
    EXPECT_EQ(dumped(rows), normal(c.expected));
    EXPECT_FALSE(problem);
  }

  // An allowed network that does not receive is not offered.
  status.network.networks[1].receiving = false;
  // With both allowed networks no longer receiving, only the home network is left, and that one
  // was never allowed by hand, so there is nothing to forget.
  status.network.networks[2].receiving = false;
  bool problem = true;
  std::vector<rendalo::Item> rows =
      localsend::receiveRows(Wording("en"), status, std::nullopt, kDefaultFolder, &problem);
  // Ends the test if no row came, since the checks below read the first one.
  ASSERT_FALSE(rows.empty());
  // Only "settings" is left. The data must lose its "network" as well, so that the row does not
  // name a network it offers no action for.
  EXPECT_EQ(rows[0].actions().size(), 1u);
  EXPECT_EQ(rows[0].data().dump(), R"({"port":53317})");
}

}  // namespace
