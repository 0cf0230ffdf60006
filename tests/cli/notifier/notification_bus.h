// A private session bus (dbus-daemon with a configuration of the test's own: one
// socket in a temporary folder, no service it could start) and a fake notification
// server on it, written with libdbus as the notifier is: it owns
// org.freedesktop.Notifications, records every Notify call and answers with an id, or
// never answers, to play a hung server; and a monitor of the bus that sees which calls
// were made at all.
#pragma once

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace notify_testing {

inline const std::string kBusDaemon = "/usr/bin/dbus-daemon";

class PrivateBus {
 public:
  // Empty when the daemon is there to start.
  static std::string skipReason() {
    return std::filesystem::exists(kBusDaemon) ? "" : "no " + kBusDaemon + " (Debian package dbus-daemon)";
  }

  PrivateBus() {
    const std::filesystem::path config = folder_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (folder_ / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    testing_support::ProgramOptions options;
    options.arguments = {"--config-file=" + config.string(), "--nofork", "--print-address"};
    daemon_ = std::make_unique<testing_support::ScriptedHost>(kBusDaemon, options);
    if (auto line = daemon_->readLine(std::chrono::seconds(10))) address_ = *line;
  }

  // Empty when the daemon did not come up.
  const std::string& address() const { return address_; }
  std::string standardError() const { return daemon_->standardError(); }

 private:
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::ScriptedHost> daemon_;
  std::string address_;
};

// A private connection that said hello to the bus and, once served, a thread that
// hands every message that comes to the handler; stopped, closed and released at the end.
class TestConnection {
 public:
  explicit TestConnection(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (connection_ != nullptr && !dbus_bus_register(connection_, &error)) release();
    dbus_error_free(&error);
  }
  ~TestConnection() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    release();
  }
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // Null when the bus could not be reached.
  DBusConnection* get() const { return connection_; }

  void serve(std::function<void(DBusMessage*)> handle) {
    thread_ = std::thread([this, handle = std::move(handle)] {
      while (!stop_ && dbus_connection_read_write(connection_, 50)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
          handle(message);
          dbus_message_unref(message);
        }
      }
    });
  }

 private:
  void release() {
    if (connection_ == nullptr) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }

  DBusConnection* connection_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct NotifyCall {
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::size_t hints = 0;
  std::int32_t expireTimeout = 0;
};

class FakeNotificationServer {
 public:
  // answers false: Notify calls are recorded and never answered.
  explicit FakeNotificationServer(const std::string& address, bool answers = true) : answers_(answers), bus_(address) {
    DBusError error;
    dbus_error_init(&error);
    owns_ = bus_.get() != nullptr &&
            dbus_bus_request_name(bus_.get(), "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&error);
    if (owns_) {
      bus_.serve([this](DBusMessage* message) {
        if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) notified(message);
      });
    }
  }

  bool ownsName() const { return owns_; }

  // The first count calls, once that many came within guard; what came otherwise.
  std::vector<NotifyCall> calls(std::size_t count, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(callsMutex_);
    callsChanged_.wait_for(lock, guard, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  void notified(DBusMessage* message) {
    NotifyCall call;
    DBusMessageIter arguments;
    const bool wellFormed = dbus_message_has_signature(message, "susssasa{sv}i");
    EXPECT_TRUE(wellFormed) << dbus_message_get_signature(message);
    if (!wellFormed || !dbus_message_iter_init(message, &arguments)) return;
    auto text = [&](std::string* into) {
      const char* value = nullptr;
      dbus_message_iter_get_basic(&arguments, &value);
      *into = value;
      dbus_message_iter_next(&arguments);
    };
    text(&call.appName);
    dbus_message_iter_get_basic(&arguments, &call.replacesId);
    dbus_message_iter_next(&arguments);
    text(&call.icon);
    text(&call.summary);
    text(&call.body);
    DBusMessageIter inner;
    dbus_message_iter_recurse(&arguments, &inner);
    for (; dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING; dbus_message_iter_next(&inner)) {
      const char* action = nullptr;
      dbus_message_iter_get_basic(&inner, &action);
      call.actions.push_back(action);
    }
    dbus_message_iter_next(&arguments);
    dbus_message_iter_recurse(&arguments, &inner);
    for (; dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&inner)) ++call.hints;
    dbus_message_iter_next(&arguments);
    dbus_message_iter_get_basic(&arguments, &call.expireTimeout);
    std::uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(callsMutex_);
      calls_.push_back(call);
      id = static_cast<std::uint32_t>(calls_.size());
    }
    callsChanged_.notify_all();
    if (!answers_) return;
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    dbus_connection_send(bus_.get(), reply, nullptr);
    dbus_message_unref(reply);
  }

  const bool answers_;
  bool owns_ = false;
  std::mutex callsMutex_;  // guards calls_
  std::condition_variable callsChanged_;
  std::vector<NotifyCall> calls_;
  TestConnection bus_;  // last: its thread stops first
};

// A monitor connection (org.freedesktop.DBus.Monitoring.BecomeMonitor): every
// NameHasOwner call and every call to the notification service, whoever makes it and
// whether anyone owns the name or not, in the order the bus took them in.
class BusWatch {
 public:
  struct Seen {
    std::string member;
    std::string firstText;  // the call's first argument when it is a string
  };

  explicit BusWatch(const std::string& address) : bus_(address) {
    if (bus_.get() == nullptr) return;
    DBusMessage* become = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                       "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    const char* rules[] = {"type='method_call',member='NameHasOwner'",
                           "type='method_call',interface='org.freedesktop.Notifications'"};
    const char** rulesAt = rules;
    dbus_uint32_t flags = 0;
    dbus_message_append_args(become, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rulesAt, 2, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_.get(), become, 5000, &error);
    dbus_message_unref(become);
    dbus_error_free(&error);
    if (reply == nullptr) return;
    dbus_message_unref(reply);
    watching_ = true;
    bus_.serve([this](DBusMessage* message) { seen(message); });
  }

  bool watching() const { return watching_; }

  // Everything seen up to and including the first call of member with that first
  // argument, once it came within guard; what was seen otherwise.
  std::vector<Seen> until(const std::string& member, const std::string& firstText,
                          std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(seenMutex_);
    std::vector<Seen> upTo;
    callsChanged_.wait_for(lock, guard, [&] {
      upTo.clear();
      for (const Seen& seen : seen_) {
        upTo.push_back(seen);
        if (seen.member == member && seen.firstText == firstText) return true;
      }
      return false;
    });
    return upTo;
  }

 private:
  void seen(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    Seen seen{dbus_message_get_member(message), ""};
    DBusMessageIter arguments;
    const char* text = nullptr;
    if (dbus_message_iter_init(message, &arguments) && dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&arguments, &text);
      seen.firstText = text;
    }
    {
      std::lock_guard<std::mutex> lock(seenMutex_);
      seen_.push_back(seen);
    }
    callsChanged_.notify_all();
  }

  bool watching_ = false;
  std::mutex seenMutex_;  // guards seen_
  std::condition_variable callsChanged_;
  std::vector<Seen> seen_;
  TestConnection bus_;  // last: its thread stops first
};

// Asks the bus whether name has an owner, on a connection of its own: a mark the
// BusWatch sees after everything the bus took in before.
inline bool askNameHasOwner(const std::string& address, const char* name) {
  TestConnection bus(address);
  if (bus.get() == nullptr) return false;
  DBusError error;
  dbus_error_init(&error);
  dbus_bus_name_has_owner(bus.get(), name, &error);
  const bool asked = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  return asked;
}

}  // namespace notify_testing
