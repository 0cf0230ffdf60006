// A private session bus (dbus-daemon with a configuration of the test's own: one
// socket in a temporary folder, no service it could start) and a fake notification
// server on it, written with libdbus as the notifier is: it owns
// org.freedesktop.Notifications, records every Notify call and answers with an id, or
// never answers, to play a hung server.
#pragma once

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
  explicit FakeNotificationServer(const std::string& address, bool answers = true) : answers_(answers) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (connection_ != nullptr && dbus_bus_register(connection_, &error) &&
        dbus_bus_request_name(connection_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      owns_ = true;
      thread_ = std::thread([this] { serve(); });
    }
    dbus_error_free(&error);
  }

  ~FakeNotificationServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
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
  void serve() {
    while (!stop_ && dbus_connection_read_write(connection_, 50)) {
      while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) notified(message);
        dbus_message_unref(message);
      }
    }
  }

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
    dbus_connection_send(connection_, reply, nullptr);
    dbus_message_unref(reply);
  }

  const bool answers_;
  DBusConnection* connection_ = nullptr;
  bool owns_ = false;
  std::atomic<bool> stop_{false};
  std::mutex callsMutex_;  // guards calls_
  std::condition_variable callsChanged_;
  std::vector<NotifyCall> calls_;
  std::thread thread_;
};

}  // namespace notify_testing
