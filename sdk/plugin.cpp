/*
 * Runs a plug-in as a JSON-RPC loop over standard input and output, one message to a line. run()
 * reads a line, handleLine parses it and guards against exceptions, and dispatch fills the
 * plug-in's fields or calls its virtual hooks, then answers with the request's id. Items and
 * effects become JSON through the helpers here. Replies and notifications all leave through send,
 * which holds the output lock while writing. The input buffer has no lock, so reading belongs to
 * one thread.
 */
#include "sdk/plugin.h"

#include <cmath>
#include <exception>
#include <limits>

#include "base/standard_streams.h"
#include "base/text.h"

namespace rendalo {
namespace {

constexpr std::size_t kReadSize = 16384;
constexpr std::size_t kDiagnosticLineBytes = 200;

// Diagnostics share standard error with the log; they take no lock.
void diagnostic(std::string_view text) {
  std::string line = "rendalo.h: ";
  line += text;
  line += '\n';
  base::writeStandardError(line);
}

// A number truncated toward zero, held inside [lowest, highest] so that a huge value
// from the host cannot overflow the conversion; fallback when it is not a number.
std::int64_t truncatedNumber(const Json& value, std::int64_t fallback, std::int64_t lowest, std::int64_t highest) {
  if (!value.isNumber()) return fallback;
  double whole = std::trunc(value.number);
  // The bounds are tested as doubles before the cast. The largest 64-bit integer rounds up to 2^63
  // as a double, which the cast could not hold, so the test needs >= and not >. A value of 1e30
  // gives highest, and -2.7 gives -2.
  if (whole <= static_cast<double>(lowest)) return lowest;
  if (whole >= static_cast<double>(highest)) return highest;
  return static_cast<std::int64_t>(whole);
}

std::int64_t queryIdOf(const Json& params) {
  return truncatedNumber(params.get("queryId"), 0, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max());
}

std::vector<std::string> stringList(const Json& value) {
  std::vector<std::string> list;
  for (const Json& element : value.items()) list.push_back(element.str());
  return list;
}

Json typedEffect(const char* type) { return Json::makeObject({{"type", type}}); }

Json typedEffect(const char* type, const char* key, std::string value) {
  return Json::makeObject({{"type", type}, {key, Json(std::move(value))}});
}

// Optional fields are left out when they hold their unset value: an empty text, a negative score
// or size, a null. A score or size of 0 is therefore still written, while id and title are written
// even when empty.
Json itemToJson(const Item& item) {
  Json row = Json::makeObject({{"id", item.id}, {"title", item.title}});
  auto setText = [&row](const char* key, const std::string& value) {
    if (!value.empty()) row.set(key, value);
  };
  setText("subtitle", item.subtitle);
  setText("subtitleAway", item.subtitleAway());
  setText("icon", item.icon());
  if (item.score >= 0) row.set("score", item.score);
  setText("match", item.match);
  setText("autocomplete", item.autocomplete);
  setText("copy", item.copy);
  if (!item.preview().empty()) row.set("preview", Json::makeObject({{"text", item.preview()}}));
  if (item.open.isObject()) row.set("open", item.open);
  if (!item.actions().empty()) {
    Json::Array actions;
    for (const ItemAction& action : item.actions()) {
      actions.push_back(Json::makeObject({{"id", action.id}, {"title", action.title}, {"key", action.key}}));
    }
    row.set("actions", Json(std::move(actions)));
  }
  // Written only when false, so a row without the key is a valid one.
  if (!item.valid) row.set("valid", false);
  if (!item.data().isNull()) row.set("data", item.data());
  if (!item.modified.isNull()) row.set("modified", item.modified);
  if (!item.created.isNull()) row.set("created", item.created);
  if (item.size >= 0) row.set("size", static_cast<std::int64_t>(item.size));
  return row;
}

}  // namespace

Query Query::fromParams(const Json& params) {
  Query query;
  query.queryId = queryIdOf(params);
  query.command = params.get("command").str();
  query.trigger = params.get("trigger").str();
  query.keyword = params.get("keyword").str();
  query.text = params.get("text").str();
  query.raw = params.get("raw").str();
  query.match = stringList(params.get("match"));
  // A limit that is missing or not a number becomes 200. The 32-bit bounds make the narrowing cast
  // exact, but zero and negative limits pass through unchanged.
  query.limit = static_cast<std::int32_t>(truncatedNumber(
      params.get("limit"), 200, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  const Json& filters = params.get("filters");
  // Anything but an object is replaced by an empty one, so query code can look up filters without
  // testing the type.
  query.filters = filters.isObject() ? filters : Json(Json::Object{});
  return query;
}

Action Action::fromParams(const Json& params) {
  Action action;
  action.command = params.get("command").str();
  action.action = params.get("action").str();
  action.text = params.get("text").str();
  action.item = params.get("item");
  action.trigger = params.get("trigger").str();
  action.files = stringList(params.get("files"));
  return action;
}

Json itemsToJson(const std::vector<Item>& items) {
  Json::Array rows;
  rows.reserve(items.size());
  for (const Item& item : items) rows.push_back(itemToJson(item));
  return Json(std::move(rows));
}

Json copyEffect(std::string text) { return typedEffect("copy", "text", std::move(text)); }
Json notifyEffect(std::string text) { return typedEffect("notify", "text", std::move(text)); }
Json hideEffect() { return typedEffect("hide"); }
Json keepEffect() { return typedEffect("keep"); }
Json replaceEffect(const std::vector<Item>& items) {
  return Json::makeObject({{"type", "replace"}, {"items", itemsToJson(items)}});
}
Json openPathEffect(std::string path) { return typedEffect("open", "path", std::move(path)); }
Json openUrlEffect(std::string url) { return typedEffect("open", "url", std::move(url)); }
Json setQueryEffect(std::string text) { return typedEffect("setQuery", "text", std::move(text)); }

// The default action copies the item's "copy" string, or its title when there is none, then
// notifies and hides. An empty "copy" string still counts as present.
std::vector<Json> Plugin::action(const Action& action) {
  const Json& copy = action.item.get("copy");
  std::string text = copy.isString() ? copy.string : action.item.get("title").str();
  return {copyEffect(std::move(text)), notifyEffect(locale == "en" ? "Copied" : "已复制"), hideEffect()};
}

void Plugin::settingsChanged(const Json&) {}
void Plugin::initialized() {}
void Plugin::shutdown() {}
void Plugin::cancel(std::int64_t) {}
std::string Plugin::name() { return "plugin"; }

Json Plugin::queryResult(const Query& request) { return Json::makeObject({{"items", itemsToJson(query(request))}}); }

int Plugin::run() {
  std::string line;
  while (readLine(line)) {
    if (!handleLine(line)) break;
  }
  return 0;
}

// inputStart_ is where the unread text begins, and inputScanned_ is how many bytes after it are
// known to hold no line feed. With "abc" buffered and no line feed, the next search starts at
// offset 3, so a long line arriving in pieces is not searched again from its start. Text after the
// last line feed is dropped when input ends.
bool Plugin::readLine(std::string& line) {
  for (;;) {
    std::size_t feed = inputBuffer_.find('\n', inputStart_ + inputScanned_);
    if (feed != std::string::npos) {
      line.assign(inputBuffer_, inputStart_, feed - inputStart_);
      inputStart_ = feed + 1;
      // The text after this line has not been searched yet.
      inputScanned_ = 0;
      // Lines ending in CR LF read the same as those ending in LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (endOfInput_) {
      inputBuffer_.clear();
      inputStart_ = inputScanned_ = 0;
      return false;
    }
    // Only the unfinished line is left: drop what was handed out before reading on.
    inputBuffer_.erase(0, inputStart_);
    inputStart_ = 0;
    inputScanned_ = inputBuffer_.size();
    char chunk[kReadSize];
    std::size_t got = base::readStandardInput(chunk, sizeof chunk);
    if (got == 0) {
      // The loop goes round once more, finds no line feed and leaves through the endOfInput_
      // branch.
      endOfInput_ = true;
    } else {
      inputBuffer_.append(chunk, got);
    }
  }
}

// Returns false only after "shutdown", which ends run(). Blank lines and lines that are not a JSON
// object are skipped without a reply, as they give no id to answer.
bool Plugin::handleLine(std::string_view line) {
  if (base::trimSpace(line).empty()) return true;
  std::optional<Json> request = Json::parse(line);
  if (!request || !request->isObject()) {
    std::string text = "not JSON: ";
    text += line.substr(0, kDiagnosticLineBytes);
    diagnostic(text);
    return true;
  }
  const std::string method = request->get("method").str();
  const Json id = request->get("id");
  // dispatch sets this through a reference, so it survives an exception. If initialized() throws
  // after "initialize" was answered, it stays true and no second reply goes out for the same id.
  bool answered = false;
  bool threw = true;
  try {
    dispatch(method, id, request->get("params"), answered);
    threw = false;
  } catch (const std::exception& error) {
    diagnostic(method + " threw: " + error.what());
  } catch (...) {
    diagnostic(method + " threw");
  }
  bool ending = method == "shutdown";
  if (threw && !answered && !id.isNull()) {
    // The host waits for an answer to every request with an id; "shutdown" ends anyway.
    try {
      // A shutdown hook that throws still gets the normal empty result.
      if (ending) {
        respond(id, Json(Json::Object{}));
      } else {
        respondError(id, -32603, "Internal error");
      }
    } catch (...) {
    }
  }
  return !ending;
}

// Each branch sets answered only after respond returns. For "query" and "action" the plug-in's
// code runs before that, so an exception in it leaves answered false and handleLine sends the
// error reply.
void Plugin::dispatch(const std::string& method, const Json& id, const Json& params, bool& answered) {
  if (method == "initialize") {
    // The fields are filled before name() and initialized() run, so both can read them. The reply
    // goes out before initialized(), so slow work there does not delay it.
    settings = params.get("settings");
    locale = params.get("locale").str();
    theme = params.get("theme").str();
    pluginDir = params.get("pluginDir").str();
    dataDir = params.get("dataDir").str();
    respond(id, Json::makeObject({{"name", name()}, {"protocolVersion", "1"}}));
    answered = true;
    initialized();
  } else if (method == "query") {
    Json result = queryResult(Query::fromParams(params));
    respond(id, std::move(result));
    answered = true;
  } else if (method == "action") {
    std::vector<Json> effects = action(Action::fromParams(params));
    respond(id, Json::makeObject({{"effects", Json(std::move(effects))}}));
    answered = true;
  } else if (method == "cancel") {
    cancel(queryIdOf(params));
  } else if (method == "settingsChanged") {
    // Stored before the hook runs, so the hook sees the new settings in the field as well as in
    // its argument.
    settings = params.get("settings");
    settingsChanged(settings);
  } else if (method == "shutdown") {
    shutdown();
    respond(id, Json(Json::Object{}));
    // An unknown method without an id is a notification and gets no reply.
    answered = true;
  } else if (!id.isNull()) {
    respondError(id, -32601, "Method not found: " + method);
    answered = true;
  }
}

void Plugin::send(const Json& message) {
  // A copy of the members: copying the value itself would share its storage, and the
  // caller's message (which other threads may be sending too) must stay as it is.
  Json envelope(Json::Object(message.members()));
  envelope.set("jsonrpc", "2.0");
  // The text is built before the lock is taken, so threads wait only for the write. Message and
  // line feed go out in one call under the lock, which keeps lines from different threads from
  // mixing.
  std::string text = envelope.dump();
  text += '\n';
  std::lock_guard<std::mutex> hold(outputLock_);
  base::writeStandardOutput(text);
}

void Plugin::respond(const Json& id, Json result) {
  send(Json::makeObject({{"id", id}, {"result", std::move(result)}}));
}

void Plugin::respondError(const Json& id, int code, std::string message) {
  send(Json::makeObject(
      {{"id", id}, {"error", Json::makeObject({{"code", code}, {"message", Json(std::move(message))}})}}));
}

void Plugin::sendNotification(std::string method, Json params) {
  send(Json::makeObject({{"method", Json(std::move(method))}, {"params", std::move(params)}}));
}

void Plugin::refresh() { sendNotification("rendalo/refresh", Json(Json::Object{})); }

void Plugin::notify(std::string title, std::string text, const std::vector<Json>& click) {
  sendNotification("rendalo/notify", Json::makeObject({{"title", Json(std::move(title))},
                                                       {"text", Json(std::move(text))},
                                                       {"toast", true},
                                                       {"click", Json(Json::Array(click))}}));
}

}  // namespace rendalo
