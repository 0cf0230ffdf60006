// The plug-in's answers to actions, on the plug-in object with its engine started but
// no usable network: the checks that need no device nearby, as tables of actions and
// the effects they answer with.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/discovery/device_table.h"
#include "engine/receive/receiver_records.h"
#include "engine/send/http_client.h"
#include "plugin/localsend_plugin.h"
#include "plugin/views/action_ids.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using base::Json;

// Drives the plug-in through its actions, queries and engine callbacks, then compares the effects
// that come back. TestPlugin makes three inherited members reachable, so a test can set the data
// folder, settings and locale before initialized(). act() wraps an id and its data the way a
// chosen row sends them, and shape() shrinks the answer to short strings that a table can list.
// What an action changed inside the plug-in is read back through viewState(), payload() or the
// saved networks.json.
struct TestPlugin : LocalSendPlugin {
  using LocalSendPlugin::dataDir;
  using LocalSendPlugin::locale;
  using LocalSendPlugin::settings;
};

class Actions : public testing::Test {
 protected:
  // Runs before every test and overwrites the process-wide variables, so each test gets its own
  // scratch folder. The engine is not started here, because a test first picks its locale through
  // start().
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    ::setenv("FERROLAN_INTERFACES", "", 1);
    ::unsetenv("DISPLAY");
    plugin.dataDir = (scratch / "data").string();
    plugin.settings = Json::makeObject({{"folder", (scratch / "inbox").string()}});
  }

  // Must come before any act() that expects a real answer: without a running engine an action such
  // as accept is answered with the start error.
  void start(const std::string& locale = "en") {
    plugin.locale = locale;
    plugin.initialized();
    ASSERT_TRUE(plugin.engineStarted()) << plugin.startError();
  }

  // The row's values travel under item.data. The default is an empty object, which is how the
  // tables try an action whose expected field is missing.
  std::vector<Json> act(const std::string& id, Json data = Json::makeObject({}), std::string text = {},
                        std::string itemId = {}) {
    rendalo::Action action;
    action.action = id;
    action.text = std::move(text);
    action.item = Json::makeObject({{"id", itemId}, {"data", std::move(data)}});
    return plugin.action(action);
  }

  // The effect types in order, with a notification's text: "notify:Declined", "replace", "keep".
  static std::vector<std::string> shape(const std::vector<Json>& effects) {
    std::vector<std::string> types;
    for (const Json& effect : effects) {
      std::string type = effect.get("type").str();
      // Only a notification carries its text into the shape. Urls, paths and copied text are left
      // out, so tests that care about them look at the effect itself.
      if (type == "notify") type += ":" + effect.get("text").str();
      types.push_back(type);
    }
    return types;
  }

  // Declared before the plug-in, so it is destroyed after it and the folder outlives the object
  // that uses it.
  testing_support::TempFolder scratch;
  TestPlugin plugin;
};

using Shape = std::vector<std::string>;

// All rows run on one plug-in in table order, so a new row that leaves state behind can change the
// answers of the rows after it.
TEST_F(Actions, AnswerEachActionWithItsEffects) {
  start();
  struct Case {
    std::string action;
    Json data;
    std::string text;
    Shape expected;
  };
  // Request 7, session 3 and text 99 were never created here, so these rows cover ids that match
  // nothing, while the rows with empty data cover ids that are absent. Both get an ordinary
  // refresh instead of an error.
  const std::vector<Case> cases = {
      {"settings", Json::makeObject({}), "", {"open"}},
      {"accept",
       Json::makeObject({{"request", 7}}),
       "",
       {"notify:That request is no longer waiting", "replace", "keep"}},
      {"decline", Json::makeObject({}), "", {"notify:That request is no longer waiting", "replace", "keep"}},
      {"background", Json::makeObject({}), "", {"hide"}},
      {"cancelReceive", Json::makeObject({}), "", {"replace", "keep"}},
      {"cancelReceive", Json::makeObject({{"session", 3}}), "", {"replace", "keep"}},
      {"cancelSend", Json::makeObject({}), "", {"replace", "keep"}},
      {"pin", Json::makeObject({}), "1234", {"replace", "keep"}},
      {"send",
       Json::makeObject({{"fp", "NOSUCHDEVICE"}}),
       "hi",
       {"notify:That device is gone; look again", "replace", "keep"}},
      {"resend", Json::makeObject({}), "", {"replace", "keep"}},
      {"dismissSent", Json::makeObject({}), "", {"replace", "keep"}},
      {"allowNetwork", Json::makeObject({{"name", "Cafe"}}), "", {"replace", "keep"}},
      {"forgetNetwork", Json::makeObject({}), "", {"replace", "keep"}},
      {"copyText", Json::makeObject({{"text", 99}}), "", {"replace", "keep"}},
      {"openFolder", Json::makeObject({}), "", {"replace", "keep"}},
      {"search", Json::makeObject({}), "", {"replace", "keep"}},
      {"clearFiles", Json::makeObject({}), "", {"replace", "keep"}},
      {"somethingNew", Json::makeObject({}), "", {"keep"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(act(c.action, c.data, c.text)), c.expected) << c.action;
  // The shape above says only "open", so the target is compared here as JSON.
  EXPECT_EQ(act("settings")[0].dump(), R"({"type":"open","url":"rendalo:settings"})");
}

// Every id a row can name reaches a handler of its own: none is answered as an
// unknown id is.
TEST_F(Actions, EveryIdARowCanNameHasItsHandler) {
  start();
  const Shape unknown = shape(act("somethingNew"));
  // Pins the baseline first. If unknown ids began to answer "replace", "keep", the comparison
  // below would fail for handlers that merely refresh.
  ASSERT_EQ(unknown, Shape{"keep"});
  // Ids are sent with empty data, so a handler must differ from {"keep"} even when it has nothing
  // to work on.
  for (std::string_view id : action_id::kAll) EXPECT_NE(shape(act(std::string(id))), unknown) << id;
}

TEST_F(Actions, ChosenFilesAreKeptUpToAThousandAndOpenTheView) {
  start();
  rendalo::Query query;
  query.keyword = "ls";
  // Gives the plug-in the keyword "ls", which comes back as "ls " in the setQuery effect below.
  plugin.queryResult(query);

  rendalo::Action only_empty;
  only_empty.trigger = "files";
  only_empty.files = {"", ""};
  EXPECT_EQ(shape(plugin.action(only_empty)), (Shape{"notify:Nothing to send", "keep"}));

  rendalo::Action many;
  many.trigger = "files";
  // Even numbers give 600 paths and odd ones 600 empty strings. With the 500 copies of "first" put
  // in front, 1100 of 1700 entries are not empty.
  for (int i = 0; i < 1200; ++i) many.files.push_back(i % 2 ? "" : (scratch / ("f" + std::to_string(i))).string());
  many.files.insert(many.files.begin(), 500, (scratch / "first").string());
  std::vector<Json> effects = plugin.action(many);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].dump(), R"({"text":"ls ","type":"setQuery"})");
  ViewState view = plugin.viewState();
  // 1100 usable entries are cut to 1000. Dropping duplicates would leave 601, and counting empty
  // strings toward the limit would leave 750, so neither happens.
  EXPECT_EQ(view.chosen.paths.size(), 1000u);
  // Still 1 after two file actions: the one with only empty paths did not count as a choice.
  EXPECT_EQ(view.chosen.serial, 1u);
  EXPECT_EQ(plugin.payload("", false).kind, PayloadKind::chosenFiles);

  // The answer is the same as with nothing chosen, so the emptied list has to be checked
  // separately.
  EXPECT_EQ(shape(act("clearFiles")), (Shape{"replace", "keep"}));
  EXPECT_TRUE(plugin.viewState().chosen.paths.empty());
}

TEST_F(Actions, AKeptTextIsCopiedAndAnExpiredOneOnlyRefreshes) {
  // A Chinese locale shows that the notice is translated while the copied text stays as received.
  start("zh-CN");
  TextMessage text;
  text.id = 5;
  text.sender.alias = "Phone";
  text.text = "the code is 4711";
  plugin.onTextMessage(text);
  std::vector<Json> copied = act("copyText", Json::makeObject({{"text", 5}}));
  EXPECT_EQ(shape(copied), (Shape{"copy", "notify:已复制", "hide"}));
  EXPECT_EQ(copied[0].get("text").str(), "the code is 4711");
  EXPECT_EQ(shape(act("copyText", Json::makeObject({{"text", 6}}))), (Shape{"replace", "keep"}));
  // The id must be a number: the string "5" does not find text 5 and is treated like the unknown
  // id 6.
  EXPECT_EQ(shape(act("copyText", Json::makeObject({{"text", "5"}}))), (Shape{"replace", "keep"}));
}

TEST_F(Actions, ACopiedTextLosesTerminalControlsAndSaysSo) {
  struct Case {
    const char* locale;
    std::string text;
    std::string copied;
    const char* notice;
  };
  // Only the control characters go, not the whole sequence: ESC is dropped but "[201~" stays, and
  // the line break is kept. The literals are split because a hex escape would otherwise swallow
  // the following "52" or "b" as more digits.
  const Case cases[] = {
      // ESC[201~ would end a bracketed paste and run the rest; U+009D opens an OSC.
      {"en",
       "ls\x1b[201~\nrm -rf ~\xc2\x9d"
       "52;c;x\x07",
       "ls[201~\nrm -rf ~52;c;x", "Copied (control characters left out)"},
      {"zh-CN",
       "a\x1b"
       "b",
       "ab", "已复制（去掉了控制字符）"},
      // Tabs, line breaks and right-to-left marks are part of a text.
      {"en", "one\r\n\ttwo \u200F", "one\r\n\ttwo \u200F", "Copied"},
  };
  start();
  std::uint64_t id = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    plugin.locale = c.locale;
    plugin.initialized();  // a second one takes the locale and starts nothing
    TextMessage text;
    // Ids run 8, 9, 10, so each copyText finds the text of its own round and not an earlier one.
    text.id = ++id;
    text.sender.alias = "Phone";
    text.text = c.text;
    plugin.onTextMessage(text);
    std::vector<Json> copied = act("copyText", Json::makeObject({{"text", id}}));
    // The longer notice is expected only where something was removed; the last row comes through
    // unchanged and gets the plain one.
    EXPECT_EQ(shape(copied), (Shape{"copy", std::string("notify:") + c.notice, "hide"}));
    EXPECT_EQ(copied[0].get("text").str(), c.copied);
  }
}

TEST_F(Actions, TheLastReceiveOpensItsFolder) {
  start();
  ReceiveOutcome outcome;
  outcome.sender.alias = "Phone";
  outcome.files = {u"/srv/inbox/a.txt"};
  outcome.folder = u"/srv/inbox";
  plugin.onReceiveOutcome(outcome);
  EXPECT_EQ(shape(act("openFolder")), (Shape{"open", "hide"}));
  // Asking a second time still opens the folder, so the first action did not use up the outcome.
  EXPECT_EQ(act("openFolder")[0].dump(), R"({"path":"/srv/inbox","type":"open"})");
}

TEST_F(Actions, AllowingAndForgettingANetworkIsSavedAndEmptyIdsChangeNothing) {
  start();
  EXPECT_EQ(shape(act("allowNetwork", Json::makeObject({{"network", "{abc}"}, {"name", "Cafe"}}))),
            (Shape{"notify:Receiving on this network now; other public networks still ask", "replace", "keep"}));
  // The change is already on disk when the action returns, so the file can be read straight away.
  EXPECT_EQ(testing_support::TempFolder::read(scratch / "data" / "networks.json"),
            R"({"allowed":[{"id":"{abc}","name":"Cafe"}]})");
  EXPECT_EQ(shape(act("forgetNetwork", Json::makeObject({{"network", "{abc}"}}))),
            (Shape{"notify:Not receiving on this network any more", "replace", "keep"}));
  // Forgetting the last network leaves a file with an empty list; the file is not deleted.
  EXPECT_EQ(testing_support::TempFolder::read(scratch / "data" / "networks.json"), R"({"allowed":[]})");
}

// Nothing listens on the target, so every send that starts ends unreachable at once.
TEST_F(Actions, TextsUpTo64KiBStartASendAndLongerOnesAreRefused) {
  start();
  Device device;
  device.info.alias = "Laptop";
  device.info.fingerprint = "AB12";
  Target target;
  target.host = "127.0.0.1";
  target.port = 9;
  Outgoing outgoing;
  outgoing.kind = Outgoing::Kind::text;
  // One byte over the limit of 65536.
  outgoing.text.assign(65537, 'x');
  EXPECT_EQ(shape(plugin.startSend(device, target, outgoing, 0)),
            (Shape{"notify:The text is too long (over 64 KB): save it as a file and send that", "keep"}));
  // A refused text leaves no trace as the last send.
  EXPECT_FALSE(plugin.viewState().lastSend.has_value());
  // Now exactly 65536 bytes, which is still accepted, so the limit is inclusive.
  outgoing.text.pop_back();
  EXPECT_EQ(shape(plugin.startSend(device, target, outgoing, 0)), (Shape{"hide"}));
  ASSERT_TRUE(plugin.viewState().lastSend.has_value());
  EXPECT_EQ(plugin.viewState().lastSend->fingerprint, "AB12");
}

// Uses its own set-up because the key folder has to exist with group access before initialized();
// the engine then refuses to start.
TEST(ActionsWithoutEngine, AnswerWithTheStartErrorExceptFilesAndSettings) {
  testing_support::TempFolder scratch;
  const std::filesystem::path keys = scratch / "rendalo" / "keys";
  std::filesystem::create_directories(keys);
  std::filesystem::permissions(keys, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
  ::setenv("FERROLAN_INTERFACES", "", 1);
  TestPlugin plugin;
  plugin.dataDir = (scratch / "data").string();
  plugin.locale = "en";
  plugin.initialized();
  ASSERT_FALSE(plugin.engineStarted());
  rendalo::Action accept;
  accept.action = "accept";
  std::vector<Json> effects = plugin.action(accept);
  ASSERT_EQ(effects.size(), 2u);
  // The start error is passed on to the user behind a fixed prefix, so the reason stays visible.
  EXPECT_EQ(effects[0].get("text").str(), "LAN transfer could not start: " + plugin.startError());
  rendalo::Action settings;
  settings.action = "settings";
  EXPECT_EQ(plugin.action(settings).at(0).get("url").str(), "rendalo:settings");
}

}  // namespace
}  // namespace localsend
