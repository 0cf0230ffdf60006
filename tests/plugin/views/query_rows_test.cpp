// The whole list of a query: which rows come, in which order, from states made by
// hand; the rows' own texts are the other view tests' business, except where the
// list changes them (a send waiting for a PIN, the clipboard text, the locale).
#include "plugin/views/query_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace {

using localsend::Device;
using localsend::kSecond;
using localsend::Network;
using localsend::NetworkCategory;
using localsend::PayloadKind;
using localsend::QueryInputs;
using localsend::ReceivedText;
using localsend::SendPhase;
using localsend::SteadyNanos;
using localsend::Wording;
using Ids = std::vector<std::string>;

// A fixed clock reading from which the tests count back as kNow minus an age. It is far larger
// than the longest age used, 31 minutes or 1,860 s, so each computed time stays above zero.
constexpr SteadyNanos kNow = 100'000 * kSecond;
constexpr SteadyNanos kMinute = 60 * kSecond;

// The fingerprint ends up in the row's id, so "FP1" gives the row "dev-FP1". The type "mobile" is
// what the expected subtitles show as "Phone" or "手机", so changing it here breaks the exact JSON
// below.
Device device(std::string alias, std::string fingerprint) {
  Device device;
  device.info.alias = std::move(alias);
  device.info.fingerprint = std::move(fingerprint);
  device.info.deviceType = "mobile";
  return device;
}

// Each network made here has the same adapter name; the id, the category and the receiving flag
// are what set them apart.
Network queryNetwork(std::string id, NetworkCategory category, bool receiving) {
  Network network;
  network.name = "wlan0";
  network.networkId = std::move(id);
  network.category = category;
  network.receiving = receiving;
  return network;
}

// Receiving on one private network, nothing else going on.
QueryInputs quiet() {
  QueryInputs in;
  in.locale = "en";
  in.keyword = "ls";
  in.now = kNow;
  // The target and receive folders below are set equal to the default folder. The status row then
  // names it as "Downloads" or 「下载」, which the locale test compares word for word.
  in.defaultFolder = u"/home/u/Downloads";
  in.targetFolder = in.defaultFolder;
  // Without this flag the list has no status row and no hints, as the case "status not known yet"
  // shows by clearing it.
  in.receiveStatus.network.statusKnown = true;
  in.receiveStatus.network.connected = true;
  in.receiveStatus.network.port = 53317;
  in.receiveStatus.network.networks = {queryNetwork("{home}", NetworkCategory::private_, true)};
  in.receiveStatus.deviceName = "desk";
  in.receiveStatus.receiveFolder = in.defaultFolder;
  return in;
}

// The age counts back from kNow, so a bigger age means an older text. The text goes to the end of
// the list, and the cases with several texts add the oldest first, while the expected rows run
// newest first within a group.
void addText(QueryInputs& in, std::uint64_t id, SteadyNanos age) {
  in.texts.push_back(ReceivedText{id, "Ana", "hello", kNow - age});
}

// Makes the payload in two steps, first from the typed text and then worded for a locale, so the
// tests that need something to send all start from the same one.
localsend::Payload textPayload(const char* locale) {
  localsend::Payload payload = localsend::payloadOf("hi", {}, 0, nullptr);
  localsend::wordPayload(Wording(locale), payload, std::nullopt);
  return payload;
}

// The phase is the only thing that varies. The rest is fixed, because these tests look at which
// rows a running send adds or removes and not at its own row's text.
localsend::SendProgress sending(SendPhase phase) {
  localsend::SendProgress progress;
  progress.phase = phase;
  progress.alias = "Bo";
  progress.files = 1;
  progress.totalBytes = 10;
  return progress;
}

// Reduces the rows to their ids, so that a table can state presence and order without the texts.
// Since whole lists are compared, an extra row fails a case just as a missing one does.
Ids ids(const std::vector<rendalo::Item>& rows) {
  Ids list;
  for (const rendalo::Item& row : rows) list.push_back(row.id);
  return list;
}

// Parses and dumps the expected text, so that spaces and member order in the raw strings don't
// matter. Text that does not parse records a failure and gives an empty string, which keeps the
// missing value from being read.
std::string normal(std::string_view json) {
  std::optional<base::Json> parsed = base::Json::parse(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  return parsed ? parsed->dump() : std::string();
}

TEST(QueryRows, EngineThatFailedToStartGivesTheBrokenRowAlone) {
  QueryInputs in = quiet();
  // This one field decides the result. What is filled in below would each add or change rows in a
  // list that has no start error, so the single expected row proves that the error is looked at
  // before all of it.
  in.startError = "no port";
  addText(in, 1, 10 * kSecond);
  in.devices = {device("A", "A")};
  in.payload = textPayload("en");
  in.sendProgress = sending(SendPhase::sending);
  in.receiveProgress = localsend::ReceiveProgress{};
  in.pendingRequest = localsend::IncomingRequest{};
  EXPECT_EQ(rendalo::itemsToJson(localsend::queryRows(in)).dump(),
            normal(R"([{"id":"broken","icon":"glyph:U+E7BA","title":"LAN transfer could not start",
                        "subtitle":"no port · Enter opens the settings",
                        "actions":[{"id":"settings","title":"Open settings","key":"Enter"}]}])"));
}

// Each case takes a fresh quiet() state, applies its change and compares the ids of the entire
// list. The cases differ in few things, so two neighbours read together show what moves a row.
TEST(QueryRows, GroupsComeInTheirOrder) {
  using Change = std::function<void(QueryInputs&)>;
  // The change works on the inputs in place, and a case may combine several of the helpers below.
  // The expected ids are the complete list from top to bottom.
  struct Case {
    const char* name;
    Change change;
    Ids expected;
  };
  auto twoDevices = [](QueryInputs& in) { in.devices = {device("A", "A"), device("B", "B")}; };
  // Turning receiving off replaces the status row with "hint-off", so no case here expects both.
  auto receiveOff = [](QueryInputs& in) { in.receiveStatus.receive = false; };
  // Adds a public network that does not receive beside the private one that does. Files can still
  // come in, so the status row stays and "hint-public" is added after it.
  auto publicBeside = [](QueryInputs& in) {
    in.receiveStatus.network.networks.push_back(queryNetwork("{cafe}", NetworkCategory::public_, false));
  };
  // A send that started 60 s ago and ended 30 s ago. That is more recent than the one-minute-old
  // receive it is combined with below, yet the receive's row is expected first.
  auto lastSend = [](QueryInputs& in) {
    localsend::SendOutcome outcome;
    outcome.kind = localsend::SendOutcome::Kind::sent;
    outcome.device = "Bo";
    in.lastSendOutcome = outcome;
    in.lastSendOutcomeAt = kNow - 30 * kSecond;
    in.lastSendStartedAt = kNow - 60 * kSecond;
  };
  // Returns a change instead of making one, so it can stand in the table by itself or be called at
  // once on the inputs, as in lastReceived(age)(in). The age is captured by value because the
  // returned function outlives this call.
  auto lastReceived = [](SteadyNanos age) {
    return [age](QueryInputs& in) { in.lastReceived = localsend::LastReceived{1, "Ana", u"/tmp", kNow - age}; };
  };
  const Case cases[] = {
      {"nothing going on", [](QueryInputs&) {}, {"search", "status"}},
      {"no payload, no devices, fine: recent, search, status",
       [](QueryInputs& in) { addText(in, 1, 10 * kSecond); },
       {"text-1", "search", "status"}},
      {"no payload, receiving off, two devices: the hint above the devices",
       [&](QueryInputs& in) {
         // Without a payload, a state that keeps files out is shown above the devices. The later
         // case with a payload has the same text, devices and setting, but there the hint comes
         // last.
         addText(in, 1, 10 * kSecond);
         twoDevices(in);
         receiveOff(in);
       },
       {"text-1", "hint-off", "dev-A", "dev-B"}},
      {"no payload, two devices, fine: the status row at the bottom",
       [&](QueryInputs& in) {
         addText(in, 1, 10 * kSecond);
         twoDevices(in);
       },
       {"text-1", "dev-A", "dev-B", "status"}},
      {"no payload, the public hint stays after the status row",
       [&](QueryInputs& in) {
         // Unlike "hint-off" above, this hint does not rise above the devices, because the private
         // network still receives.
         twoDevices(in);
         publicBeside(in);
       },
       {"dev-A", "dev-B", "status", "hint-public"}},
      {"status not known yet: no receive rows",
       [](QueryInputs& in) { in.receiveStatus.network.statusKnown = false; },
       {"search"}},
      {"a text of 119 s is recent, one of 120 s older",
       [](QueryInputs& in) {
         // The border of the recent group: 119 s is still recent and goes above the search row,
         // while exactly 120 s already counts as older and goes below the status row.
         addText(in, 1, 120 * kSecond);
         addText(in, 2, 119 * kSecond);
       },
       {"text-2", "search", "status", "text-1"}},
      {"a sixth text pushes the oldest out",
       [](QueryInputs& in) {
         // Ages run from 69 s for text 1 down to 64 s for text 6, so all six are recent and only
         // the limit of five can drop one. Text 1, the oldest, is the one missing. The cast keeps
         // the subtraction in the type used for times.
         for (std::uint64_t id = 1; id <= 6; ++id) addText(in, id, (70 - static_cast<SteadyNanos>(id)) * kSecond);
       },
       {"text-6", "text-5", "text-4", "text-3", "text-2", "search", "status"}},
      {"a text more than 30 minutes old is not shown",
       [](QueryInputs& in) {
         // One text for each outcome: 31 minutes is left out, 29 minutes goes to the older group
         // at the bottom, and 10 s is recent.
         addText(in, 1, 31 * kMinute);
         addText(in, 2, 29 * kMinute);
         addText(in, 3, 10 * kSecond);
       },
       {"text-3", "search", "status", "text-2"}},
      {"the last receive follows the texts in the recent group",
       [&](QueryInputs& in) {
         addText(in, 1, 10 * kSecond);
         lastReceived(1 * kMinute)(in);
       },
       {"text-1", "outcome", "search", "status"}},
      {"a last receive of 5 minutes follows the older texts",
       [&](QueryInputs& in) {
         // The receive is newer, 5 minutes against the text's 10, but still comes after it. Within
         // a group the texts go first, whatever their age.
         addText(in, 0, 10 * kMinute);
         addText(in, 1, 10 * kSecond);
         lastReceived(5 * kMinute)(in);
       },
       {"text-1", "search", "status", "text-0", "outcome"}},
      {"a last receive of 31 minutes is gone", lastReceived(31 * kMinute), {"search", "status"}},
      {"the last send follows the last receive",
       [&](QueryInputs& in) {
         addText(in, 1, 10 * kSecond);
         lastReceived(1 * kMinute)(in);
         lastSend(in);
       },
       {"text-1", "outcome", "sent", "search", "status"}},
      {"no last send row while a send runs",
       [&](QueryInputs& in) {
         // The last outcome stays set on purpose: the running send alone must hide the "sent" row.
         lastSend(in);
         in.sendProgress = sending(SendPhase::sending);
       },
       {"send", "search", "status"}},
      {"request, receive and send lead, in that order",
       [](QueryInputs& in) {
         // All three are set at once because each leads the list when alone, so only together do
         // they show their order among themselves. The request's id of 7 gives the row "req-7".
         addText(in, 1, 10 * kSecond);
         in.sendProgress = sending(SendPhase::asking);
         in.receiveProgress = localsend::ReceiveProgress{};
         localsend::IncomingRequest request;
         request.id = 7;
         in.pendingRequest = request;
       },
       {"req-7", "recv", "send", "text-1", "search", "status"}},
      {"a payload and no devices: the payload row, then the search row",
       [](QueryInputs& in) {
         // With something to send, the payload and search rows go above the recent text. Without
         // it, the same text stands first.
         addText(in, 1, 10 * kSecond);
         in.payload = textPayload("en");
       },
       {"payload", "search", "text-1", "status"}},
      {"a payload and devices: the devices first",
       [&](QueryInputs& in) {
         // Devices take the place of both the payload row and the search row, since the payload
         // can now go straight to one of them. The recent and older texts keep their places around
         // the status row.
         addText(in, 0, 10 * kMinute);
         addText(in, 1, 10 * kSecond);
         in.payload = textPayload("en");
         twoDevices(in);
       },
       {"dev-A", "dev-B", "text-1", "status", "text-0"}},
      {"a payload: a problem stays below the recent rows",
       [&](QueryInputs& in) {
         addText(in, 1, 10 * kSecond);
         in.payload = textPayload("en");
         twoDevices(in);
         receiveOff(in);
       },
       {"dev-A", "dev-B", "text-1", "hint-off"}},
      {"a payload, the public hint after the status row",
       [&](QueryInputs& in) {
         in.payload = textPayload("en");
         publicBeside(in);
       },
       {"payload", "search", "status", "hint-public"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh inputs for each case, so that no change carries over into the next one.
    QueryInputs in = quiet();
    c.change(in);
    EXPECT_EQ(ids(localsend::queryRows(in)), c.expected);
  }
}

TEST(QueryRows, WhileASendWaitsForAPinNothingIsOfferedForSending) {
  QueryInputs in = quiet();
  in.payload = textPayload("en");
  // Both a typed payload and a clipboard text are there to be sent, so the empty "what" and "clip"
  // in the expected row come from the waiting send and not from a lack of content.
  in.clipTextSignature = "8F434346648F6B96";
  in.sendProgress = sending(SendPhase::waitingForPin);
  in.devices = {device("Ana", "FP1")};
  std::vector<rendalo::Item> rows = localsend::queryRows(in);
  EXPECT_EQ(ids(rows), (Ids{"send", "dev-FP1", "status"}));
  // Stops the test here if the count is wrong, because the next check reads rows[1].
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rendalo::itemsToJson({rows[1]}).dump(), "[" + normal(R"({"id":"dev-FP1","icon":"glyph:U+E8EA","title":"Ana",
                              "subtitle":"Phone · Wait until this send is done",
                              "actions":[{"id":"send","title":"Send","key":"Enter"}],
                              "data":{"fp":"FP1","what":"","clip":""}})") +
                                                        "]");

  // Without devices no payload row comes either.
  in.devices.clear();
  // The payload is still set. Without the waiting send, the same state would give the "payload"
  // row above the search row.
  EXPECT_EQ(ids(localsend::queryRows(in)), (Ids{"send", "search", "status"}));
}

// A send in progress does not by itself withdraw the clipboard offer: the asking phase keeps it
// and the wait for a PIN removes it. A typed payload removes it too.
TEST(QueryRows, ClipboardTextIsOfferedOnlyWhenNothingElseIsToBeSent) {
  struct Case {
    const char* name;
    bool payload;
    std::optional<SendPhase> phase;
    bool offered;
  };
  const Case cases[] = {
      {"nothing to send", false, std::nullopt, true},
      {"a typed text", true, std::nullopt, false},
      {"a send that is asking", false, SendPhase::asking, true},
      {"a send waiting for a PIN", false, SendPhase::waitingForPin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryInputs in = quiet();
    in.devices = {device("Ana", "FP1")};
    in.clipTextSignature = "8F434346648F6B96";
    if (c.payload) in.payload = textPayload("en");
    if (c.phase) in.sendProgress = sending(*c.phase);
    std::vector<rendalo::Item> rows = localsend::queryRows(in);
    // Points into rows, which must therefore stay unchanged until the last check of the loop.
    const rendalo::Item* row = nullptr;
    for (const rendalo::Item& candidate : rows) {
      if (candidate.id == "dev-FP1") row = &candidate;
    }
    ASSERT_NE(row, nullptr);
    // The clipboard offer shows up twice in a device row: as a second action beside "send", and as
    // the signature in the data's "clip". Both have to come and go together.
    EXPECT_EQ(row->actions().size(), c.offered ? 2u : 1u);
    EXPECT_EQ(row->data().get("clip").str(), c.offered ? "8F434346648F6B96" : "");
  }
}

TEST(QueryRows, LocaleEnUsReadsChineseThroughTheWholeList) {
  QueryInputs in = quiet();
  // The plain "en" used elsewhere gives English texts, but "en-US" gives Chinese ones. The test
  // runs a text row, a device row and the status row together, so a part that picked its language
  // differently would show.
  in.locale = "en-US";
  addText(in, 3, 30 * kSecond);
  in.devices = {device("Ana", "FP1")};
  EXPECT_EQ(rendalo::itemsToJson(localsend::queryRows(in)).dump(), normal(R"([
      {"id":"text-3","icon":"glyph:U+E8BD","title":"Ana 发来的文字",
       "subtitle":"「hello」· 刚才 · Enter 复制","preview":{"text":"hello"},"copy":"hello",
       "actions":[{"id":"copyText","title":"复制","key":"Enter"}],"data":{"text":3}},
      {"id":"dev-FP1","icon":"glyph:U+E8EA","title":"Ana",
       "subtitle":"手机 · 先复制文件，或在「ls」后面打字",
       "actions":[{"id":"send","title":"发送","key":"Enter"}],"data":{"fp":"FP1","what":"","clip":""}},
      {"id":"status","icon":"glyph:U+E946","title":"别的设备看到的名字：desk",
       "subtitle":"收到的文件存到「下载」 · Enter 改设置",
       "actions":[{"id":"settings","title":"改设置","key":"Enter"}],"data":{"port":53317}}])"));
}

// The shortest wait wins: a running transfer gives 0.5 s even while a request is waiting, a
// request alone gives 1 s, and idle gives 5 s. These values are exact in binary, so comparing
// doubles with EXPECT_EQ holds.
TEST(QueryRows, RerunIsQuickWhileATransferRunsAndSlowWhenIdle) {
  struct Case {
    bool receiving;
    bool sending;
    bool requestWaiting;
    double seconds;
  };
  const Case cases[] = {{false, false, false, 5.0},
                        {false, false, true, 1.0},
                        {true, false, true, 0.5},
                        {false, true, false, 0.5},
                        {true, true, false, 0.5}};
  for (const Case& c : cases) {
    EXPECT_EQ(localsend::rerunSeconds(c.receiving, c.sending, c.requestWaiting), c.seconds)
        << c.receiving << c.sending << c.requestWaiting;
  }
}

}  // namespace
