// The test plug-in behind the link tests (tests/sdk/plugin_link_test.cpp). It shows
// the tests what the SDK handed to each operation and misbehaves on demand:
//   query text "throw" / "throw-other"   a standard exception / an int is thrown
//   query text "flood T N B"             T threads each send N refresh and N notify
//                                        messages of B text bytes, then it answers
//   query text anything else             one row echoing the query
//   query text "rows JSON"               the rows given, as they are
//   query text "rerun S"                 the echo row, and "rerun": S in the answer
//   action "throw"                       throws; any other action: the base copy
//   action with trigger "files"          echoes its parameters like "echo"
//   action "effects"                     the effects in the row's data "effects"
//   action "notify"                      a rendalo/notify of the row's data "title",
//                                        "text" and "click", then a keep effect
//   action "refresh"                     a rendalo/refresh, then a keep effect
//   settings {"throwIn": "NAME"}         the hook NAME ("initialized", "settingsChanged",
//                                        "shutdown", "cancel") throws after its notice
// Each hook sends a notification "test/NAME" first, so the order of lines shows when
// it ran.
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "sdk/rendalo.h"

namespace {

using base::Json;

Json stringsToJson(const std::vector<std::string>& list) {
  Json::Array array;
  for (const std::string& text : list) array.push_back(Json(text));
  return Json(std::move(array));
}

class TestPlugin : public rendalo::Plugin {
 public:
  std::vector<rendalo::Item> query(const rendalo::Query& query) override {
    if (query.text == "throw") throw std::runtime_error("asked to throw");
    if (query.text == "throw-other") throw 7;
    if (query.text.rfind("flood ", 0) == 0) {
      flood(query.text.substr(6));
      return {};
    }
    Json echo = Json::makeObject({{"queryId", static_cast<std::int64_t>(query.queryId)},
                                  {"command", query.command},
                                  {"trigger", query.trigger},
                                  {"keyword", query.keyword},
                                  {"text", query.text},
                                  {"raw", query.raw},
                                  {"match", stringsToJson(query.match)},
                                  {"limit", query.limit},
                                  {"filters", query.filters}});
    return {rendalo::Item("echo", "echo").data(echo)};
  }

  Json queryResult(const rendalo::Query& query) override {
    if (query.text.rfind("rows ", 0) == 0) {
      std::optional<Json> rows = Json::parse(query.text.substr(5));
      return Json::makeObject({{"items", rows ? *rows : Json(Json::Array{})}});
    }
    Json result = rendalo::Plugin::queryResult(query);
    if (query.text.rfind("rerun ", 0) == 0) result.set("rerun", std::strtod(query.text.c_str() + 6, nullptr));
    return result;
  }

  std::vector<Json> action(const rendalo::Action& action) override {
    if (action.action == "throw") throw std::logic_error("action refused");
    const Json& data = action.item.get("data");
    if (action.action == "effects") return data.get("effects").items();
    if (action.action == "notify") {
      notify(data.get("title").str(), data.get("text").str(), data.get("click").items());
      return {rendalo::keepEffect()};
    }
    if (action.action == "refresh") {
      refresh();
      return {rendalo::keepEffect()};
    }
    if (action.action == "echo" || action.trigger == "files") {
      return {Json::makeObject({{"command", action.command},
                                {"action", action.action},
                                {"text", action.text},
                                {"item", action.item},
                                {"trigger", action.trigger},
                                {"files", stringsToJson(action.files)}})};
    }
    return rendalo::Plugin::action(action);
  }

  void initialized() override {
    sendNotification("test/initialized", Json::makeObject({{"settings", settings},
                                                           {"locale", locale},
                                                           {"theme", theme},
                                                           {"pluginDir", pluginDir},
                                                           {"dataDir", dataDir}}));
    throwWhenAsked("initialized");
  }

  void settingsChanged(const Json& changed) override {
    sendNotification("test/settingsChanged", Json::makeObject({{"settings", changed}}));
    throwWhenAsked("settingsChanged");
  }

  void shutdown() override {
    sendNotification("test/shutdown", Json(Json::Object{}));
    throwWhenAsked("shutdown");
  }

  void cancel(std::int64_t queryId) override {
    sendNotification("test/cancel", Json::makeObject({{"queryId", static_cast<std::int64_t>(queryId)}}));
    throwWhenAsked("cancel");
  }

  std::string name() override { return "Test Plugin"; }

 private:
  void throwWhenAsked(const char* hook) {
    if (settings.get("throwIn").str() == hook) throw std::runtime_error(std::string(hook) + " failed");
  }

  void flood(const std::string& arguments) {
    std::istringstream in(arguments);
    int threads = 0, messages = 0;
    std::size_t bytes = 0;
    in >> threads >> messages >> bytes;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
      senders.emplace_back([this, t, messages, bytes] {
        std::string text(bytes, static_cast<char>('a' + t % 26));
        for (int m = 0; m < messages; ++m) {
          refresh();
          notify("flood " + std::to_string(t), text, {rendalo::hideEffect()});
        }
      });
    }
    for (std::thread& sender : senders) sender.join();
  }
};

}  // namespace

int main() {
  TestPlugin plugin;
  return plugin.run();
}
