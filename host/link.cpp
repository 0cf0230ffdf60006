/*
 * Carries messages between the main loop and the plug-in. Outgoing ones are written as a line of
 * JSON on the caller's thread. Incoming bytes arrive on the reader thread, are cut into lines,
 * sorted by which of id, method, error and result they hold, and queued under queueLock_. take()
 * empties that queue for the main loop, while stop() just looks into it for the last answer.
 */
#include "host/link.h"

#include <algorithm>

#include "base/text.h"
#include "host/language.h"

namespace ferrolan_term {
namespace {

using base::Json;

constexpr std::size_t kShownLineBytes = 120;

}  // namespace

bool Link::start(const PluginCommand& command, std::string* error) {
  // Stored before the process starts, because the reader thread reads it without a lock.
  locale_ = command.locale;
  return process_.start(
      command, [this](std::string_view bytes) { received(bytes); }, [this] { outputEnded(); }, error);
}

bool Link::send(Json message) {
  message.set("jsonrpc", "2.0");
  return process_.write(message.dump() + "\n");
}

// An id is used up even when the write fails: if request 1 cannot be sent the caller gets 0, and
// the next request is 2.
std::int64_t Link::request(const std::string& method, Json params) {
  const std::int64_t id = nextId_++;
  bool sent = send(Json::makeObject({{"id", id}, {"method", method}, {"params", std::move(params)}}));
  return sent ? id : 0;
}

bool Link::notify(const std::string& method, Json params) {
  return send(Json::makeObject({{"method", method}, {"params", std::move(params)}}));
}

std::vector<Incoming> Link::take() {
  std::lock_guard<std::mutex> hold(queueLock_);
  // The messages are moved out under the lock in their order; an empty queue gives an empty
  // vector.
  std::vector<Incoming> taken(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return taken;
}

bool Link::waitForIncoming(std::chrono::milliseconds patience) {
  std::unique_lock<std::mutex> hold(queueLock_);
  return queued_.wait_for(hold, patience, [this] { return !queue_.empty(); });
}

std::string Link::stop(std::chrono::milliseconds answerPatience, std::chrono::milliseconds endPatience) {
  const std::int64_t id = request("shutdown", Json(Json::Object{}));
  // With id 0 the request was not written, so there is no answer to wait for.
  if (id != 0) {
    std::unique_lock<std::mutex> hold(queueLock_);
    // Looks through the whole queue, since the answer may stand behind notifications. A failure
    // with this id counts as an answer too, and a problem cannot match because its id is 0.
    queued_.wait_for(hold, answerPatience, [this, id] {
      return std::any_of(queue_.begin(), queue_.end(), [id](const Incoming& message) {
        return message.kind == Incoming::Kind::ended ||
               (message.kind != Incoming::Kind::notification && message.id == id);
      });
    });
  }
  process_.closeInput();
  if (std::optional<std::string> ending = process_.waitForEnd(endPatience)) return *ending;
  process_.kill();
  return process_.waitForEnd(std::chrono::seconds(5)).value_or(pick(locale_, "没有结束", "did not end"));
}

void Link::received(std::string_view bytes) {
  // Comparing the counts gives one problem per chunk, however many lines it dropped, queued after
  // the chunk's good lines.
  const std::size_t droppedBefore = lines_.dropped();
  for (const std::string& line : lines_.add(bytes)) handleLine(line);
  if (lines_.dropped() != droppedBefore) {
    queue({Incoming::Kind::problem,
           0,
           {},
           {},
           pick(locale_, "插件写了一行超过 16 MiB 的内容，已丢弃",
                "the plug-in wrote a line of more than 16 MiB; it was dropped")});
  }
}

void Link::handleLine(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  std::optional<Json> message = Json::parse(line);
  if (!message || !message->isObject()) {
    queue({Incoming::Kind::problem,
           0,
           {},
           {},
           pick(locale_, "插件写了一行不是 JSON 的内容：", "the plug-in wrote a line that is not JSON: ") +
               base::cutUtf8(line, kShownLineBytes)});
    return;
  }
  const Json& id = message->get("id");
  const Json& method = message->get("method");
  if (method.isString() && id.isNull()) {
    queue({Incoming::Kind::notification, 0, method.string, message->get("params"), {}});
    return;
  }
  // Tested before "result", so a message with both is a failure. Counting the member, not reading
  // its value, lets "result": null still be an answer.
  if (id.isNumber() && message->members().count("error") != 0) {
    queue({Incoming::Kind::failure,
           static_cast<std::int64_t>(id.number),
           {},
           {},
           message->get("error").get("message").str()});
    return;
  }
  if (id.isNumber() && message->members().count("result") != 0) {
    queue({Incoming::Kind::answer, static_cast<std::int64_t>(id.number), {}, message->get("result"), {}});
    return;
  }
  // Also reached by a request from the plug-in, such as one with id 3 and a method: it is
  // reported, not answered.
  queue({Incoming::Kind::problem,
         0,
         {},
         {},
         pick(locale_, "插件写了一条宿主不认识的消息：", "the plug-in wrote a message the host does not know: ") +
             base::cutUtf8(line, kShownLineBytes)});
}

void Link::outputEnded() {
  // The output can close shortly before the process ends; waiting up to a second lets the text
  // tell how it ended.
  std::string ending =
      process_.waitForEnd(std::chrono::seconds(1)).value_or(pick(locale_, "关闭了输出", "closed its output"));
  queue({Incoming::Kind::ended, 0, {}, {}, ending});
}

void Link::queue(Incoming message) {
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    const bool notice = message.kind == Incoming::Kind::notification || message.kind == Incoming::Kind::problem;
    // Problems are dropped at the limit as well as notifications.
    if (notice && queue_.size() >= kMostQueued) return;
    // One waiting refresh asks for the same as many.
    if (message.kind == Incoming::Kind::notification && message.method == "rendalo/refresh" &&
        std::any_of(queue_.begin(), queue_.end(), [](const Incoming& waiting) {
          return waiting.kind == Incoming::Kind::notification && waiting.method == "rendalo/refresh";
        })) {
      return;
    }
    queue_.push_back(std::move(message));
  }
  // Notified after the lock is released, so a woken waiter need not block on it again.
  queued_.notify_all();
}

}  // namespace ferrolan_term
