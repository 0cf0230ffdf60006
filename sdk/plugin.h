// The plug-in side of the launcher's JSON-RPC link: Plugin::run reads one request a
// line from standard input, calls the virtual operation that answers it and writes the
// answer as one line to standard output. Rows (Item), effects and the plug-in's own
// notifications ("rendalo/refresh", "rendalo/notify") are built here too.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace rendalo {

// The link speaks the JSON of the project's base library.
using base::Json;

// The parameters of one "query" request.
struct Query {
  std::int64_t queryId = 0;  // "queryId" truncated toward zero; 0 when not a number
  std::string command;
  std::string trigger;
  std::string keyword;
  std::string text;
  std::string raw;
  std::vector<std::string> match;  // an element that is not a string reads as ""
  std::int32_t limit = 200;        // "limit" truncated toward zero; 200 when not a number
  Json filters;                    // always an object

  static Query fromParams(const Json& params);
};

// The parameters of one "action" request.
struct Action {
  std::string command;
  std::string action;
  std::string text;
  Json item;  // the row the host sends back, with its "data"
  std::string trigger;
  std::vector<std::string> files;

  static Action fromParams(const Json& params);
};

// One extra action a row offers; the host runs it on the key named.
struct ItemAction {
  std::string id;
  std::string title;
  std::string key;
};

// One row of a query. The fields without a setter are plain members; the five that
// have a chainable setter are read through the getter of the same name.
class Item {
 public:
  Item(std::string id, std::string title, std::string subtitle = {})
      : id(std::move(id)), title(std::move(title)), subtitle(std::move(subtitle)) {}

  std::string id;
  std::string title;
  std::string subtitle;
  std::int32_t score = -1;  // -1: none
  std::string match;
  std::string autocomplete;
  std::string copy;
  Json open;  // written only when it is an object
  bool valid = true;
  Json modified;
  Json created;
  std::int64_t size = -1;  // -1: none

  const std::string& subtitleAway() const { return subtitleAway_; }
  const std::string& icon() const { return icon_; }
  const std::string& preview() const { return text_; }
  const Json& data() const { return data_; }
  const std::vector<ItemAction>& actions() const { return actions_; }

  Item& subtitleAway(std::string value) & {
    subtitleAway_ = std::move(value);
    return *this;
  }
  Item& icon(std::string value) & {
    icon_ = std::move(value);
    return *this;
  }
  Item& preview(std::string text) & {
    text_ = std::move(text);
    return *this;
  }
  Item& data(Json value) & {
    data_ = std::move(value);
    return *this;
  }
  Item& actions(std::vector<ItemAction> list) & {
    actions_ = std::move(list);
    return *this;
  }
  Item&& subtitleAway(std::string value) && { return std::move(subtitleAway(std::move(value))); }
  Item&& icon(std::string value) && { return std::move(icon(std::move(value))); }
  Item&& preview(std::string text) && { return std::move(preview(std::move(text))); }
  Item&& data(Json value) && { return std::move(data(std::move(value))); }
  Item&& actions(std::vector<ItemAction> list) && { return std::move(actions(std::move(list))); }

 private:
  std::string subtitleAway_;
  std::string icon_;  // "glyph:U+XXXX"
  std::string text_;  // the preview text
  Json data_;         // comes back as the "item" of an action
  std::vector<ItemAction> actions_;
};

// The JSON forms of the rows, in list order; members are left out at their defaults.
Json itemsToJson(const std::vector<Item>& items);

// Effects: what the host does after an action or when a notification is clicked.
Json copyEffect(std::string text);
Json notifyEffect(std::string text);
Json hideEffect();
Json keepEffect();
Json replaceEffect(const std::vector<Item>& items);
Json openPathEffect(std::string path);
Json openUrlEffect(std::string url);
Json setQueryEffect(std::string text);

// The base of a plug-in. The main thread runs the request loop; send and everything
// built on it may be called from any thread. The output lock is taken last and alone.
class Plugin {
 public:
  Plugin() = default;
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The operations the requests call, on the main thread, one at a time.
  virtual std::vector<Item> query(const Query& query) = 0;
  // The base copies the row's "copy" (or its "title"), says so and hides the launcher.
  virtual std::vector<Json> action(const Action& action);
  virtual void settingsChanged(const Json& settings);
  // Runs after the answer to "initialize" was written.
  virtual void initialized();
  // Runs before the answer to "shutdown" is written.
  virtual void shutdown();
  virtual void cancel(std::int64_t queryId);
  virtual std::string name();
  // The whole result of a query; the base gives {"items": rows of query}.
  virtual Json queryResult(const Query& query);

  // Reads and handles requests until "shutdown" or the end of input; gives 0.
  int run();

  // Writes message with "jsonrpc": "2.0" as one whole line. Failures are ignored.
  void send(const Json& message);
  void respond(const Json& id, Json result);
  void respondError(const Json& id, int code, std::string message);
  void sendNotification(std::string method, Json params);
  // Asks the host to query again.
  void refresh();
  // A notification; click holds the effects to run when it is clicked.
  void notify(std::string title, std::string text, const std::vector<Json>& click);

 protected:
  // What the host gave in "initialize" (settings also in "settingsChanged"). Written
  // only by the main thread between operations.
  Json settings;
  std::string locale = "zh";
  std::string theme = "light";
  std::string pluginDir;
  std::string dataDir;

 private:
  // False at the end of input; a last line without a line feed is dropped.
  bool readLine(std::string& line);
  // False when the loop is to end.
  bool handleLine(std::string_view line);
  void dispatch(const std::string& method, const Json& id, const Json& params, bool& answered);

  std::string inputBuffer_;
  std::size_t inputStart_ = 0;    // bytes of inputBuffer_ already handed out
  std::size_t inputScanned_ = 0;  // bytes after inputStart_ known to hold no line feed
  bool endOfInput_ = false;
  std::mutex outputLock_;
};

}  // namespace rendalo
