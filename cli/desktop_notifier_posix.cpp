// The session bus through libdbus, on one thread that alone owns the connection. The
// bus is never started for us: the address is DBUS_SESSION_BUS_ADDRESS, else the
// user's bus socket in XDG_RUNTIME_DIR, else there is none (libdbus would otherwise
// fall back to starting dbus-launch, a program run on behalf of a peer's text).
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/home_folder.h"
#include "base/message_language.h"
#include "base/log.h"
#include "cli/desktop_notice.h"
#include "cli/desktop_notifier.h"

namespace ferrolan_cli {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "ferrolan-cli";
constexpr const char* kIcon = "document-send";
// Each call to the bus or the server gives up after this, so that a stop is never held long.
constexpr int kReplyMilliseconds = 500;
// Notices waiting for the bus beyond this are dropped: a peer's flood of texts must not
// pile up in memory while a server is slow.
constexpr std::size_t kMostQueued = 16;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string sessionBusAddress() {
  std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty()) return address;
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (runtime.empty() || runtime.front() != '/') return "";
  const std::string socket = runtime + "/bus";
  struct stat facts {};
  if (::stat(socket.c_str(), &facts) != 0 || !S_ISSOCK(facts.st_mode)) return "";
  char* escaped = dbus_address_escape_value(socket.c_str());
  if (escaped == nullptr) return "";
  address = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return address;
}

struct MessageRelease {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

struct ConnectionRelease {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionRelease>;

// A DBusError freed on every path.
class BusError {
 public:
  BusError() { dbus_error_init(&error_); }
  ~BusError() { dbus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  DBusError* get() { return &error_; }

 private:
  DBusError error_;
};

// The reply to a call, within kReplyMilliseconds; none on an error or no answer.
Message call(DBusConnection* connection, DBusMessage* message) {
  BusError error;
  return Message(dbus_connection_send_with_reply_and_block(connection, message, kReplyMilliseconds, error.get()));
}

Message busCall(const char* method) {
  return Message(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method));
}

// A connection that has said hello to the bus; none when the bus cannot be reached.
Connection connectToBus(const std::string& address) {
  BusError error;
  Connection connection(dbus_connection_open_private(address.c_str(), error.get()));
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  // By hand rather than dbus_bus_register, whose wait for the answer has no bound.
  Message hello = busCall("Hello");
  if (!hello) return nullptr;
  Message welcome = call(connection.get(), hello.get());
  const char* name = nullptr;
  if (!welcome || !dbus_message_get_args(welcome.get(), error.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    return nullptr;
  dbus_bus_set_unique_name(connection.get(), name);
  return connection;
}

bool serviceOnBus(DBusConnection* connection) {
  Message ask = busCall("NameHasOwner");
  const char* service = kService;
  if (!ask || !dbus_message_append_args(ask.get(), DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID)) return false;
  Message answer = call(connection, ask.get());
  BusError error;
  dbus_bool_t owned = FALSE;
  return answer && dbus_message_get_args(answer.get(), error.get(), DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) &&
         owned;
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
// no actions, so a notification can never open or run anything; the server's own timeout.
bool sendNotice(DBusConnection* connection, const DesktopNotice& notice) {
  Message message(dbus_message_new_method_call(kService, kPath, kService, "Notify"));
  if (!message) return false;
  const char* appName = kAppName;
  const dbus_uint32_t replaces = 0;
  const char* icon = kIcon;
  const char* summary = notice.summary.c_str();
  const char* body = notice.body.c_str();
  const dbus_int32_t expires = -1;
  DBusMessageIter arguments;
  DBusMessageIter actions;
  DBusMessageIter hints;
  dbus_message_iter_init_append(message.get(), &arguments);
  const bool built = dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &appName) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &replaces) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &icon) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &summary) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &body) &&
                     dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &actions) &&
                     dbus_message_iter_close_container(&arguments, &actions) &&
                     dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                     dbus_message_iter_close_container(&arguments, &hints) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &expires);
  return built && call(connection, message.get()) != nullptr;
}

}  // namespace

// The notices waiting for the bus, and the one thread that speaks to it.
class DesktopNotifier::Worker {
 public:
  Worker()
      : address_(sessionBusAddress()),
        chinese_(base::chineseMessages(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"))),
        home_(base::homeFolder()) {
    if (address_.empty()) {
      sayNoBus();
    } else {
      thread_ = std::thread([this] { base::guardedStep("desktop notifier", [this] { run(); }); });
    }
  }

  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      stopping_ = true;
    }
    queueChanged_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  bool chinese() const { return chinese_; }
  const std::string& home() const { return home_; }

  void add(std::optional<DesktopNotice> notice) {
    if (!notice || address_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (stopping_ || queue_.size() >= kMostQueued) return;
      queue_.push_back(std::move(*notice));
    }
    queueChanged_.notify_one();
  }

 private:
  // Once for the receiver's life, in the log that --verbose shows, so a user who
  // expected notifications learns why none came without a line per text.
  // REQUIRES: only the constructor (before the thread) or the thread calls it.
  void sayNoBus() {
    if (toldNoBus_) return;
    toldNoBus_ = true;
    base::logInfo("no session bus: no desktop notifications");
  }

  void run() {
    Connection connection;
    for (;;) {
      DesktopNotice notice;
      {
        std::unique_lock<std::mutex> lock(queueMutex_);
        queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        notice = std::move(queue_.front());
        queue_.pop_front();
      }
      // A bus that went away (the user logged out and in again) is looked for anew.
      if (connection && !dbus_connection_get_is_connected(connection.get())) connection.reset();
      if (!connection) connection = connectToBus(address_);
      if (!connection) sayNoBus();
      if (connection && serviceOnBus(connection.get())) sendNotice(connection.get(), notice);
    }
  }

  const std::string address_;  // empty: no session bus, so no thread either
  const bool chinese_;
  const std::string home_;
  std::mutex queueMutex_;  // guards queue_ and stopping_
  std::condition_variable queueChanged_;
  std::deque<DesktopNotice> queue_;
  bool stopping_ = false;
  bool toldNoBus_ = false;
  std::thread thread_;
};

DesktopNotifier::DesktopNotifier() : worker_(std::make_unique<Worker>()) {}
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::text(const localsend::TextMessage& message) {
  worker_->add(textNotice(message, worker_->chinese()));
}

void DesktopNotifier::outcome(const localsend::ReceiveOutcome& outcome) {
  worker_->add(outcomeNotice(outcome, worker_->chinese(), worker_->home()));
}

}  // namespace ferrolan_cli
