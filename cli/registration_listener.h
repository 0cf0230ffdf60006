// The port a searching command holds while it runs ("discover", a send to a named
// device): a Receiver with this device's identity on the first free port from 53317
// to 53320, the port its announcements name, so the devices that answer them by
// registering reach this command and not another program on this machine. It takes
// registrations only: a file or text offered to it is declined with 403 and one line
// on standard error, and nothing is ever written.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/receive/receiver.h"

namespace ferrolan_cli {

// The line standard error gets for an offer declined here: who offered (made safe to
// show) and where to receive instead.
std::string declinedOfferText(const localsend::DeviceInfo& sender, const std::string& address, bool text);

class RegistrationListener {
 public:
  using Registered = std::function<void(const localsend::DeviceInfo& info, const std::string& address, bool verified)>;

  // server must outlive the listener. Listens at once on the networks' addresses;
  // own is this device as others see it (its port is replaced by the one held).
  // registered runs on the receiver's threads for every device that registers.
  RegistrationListener(const localsend::TlsCredentials& server, const localsend::DeviceInfo& own,
                       const std::vector<localsend::Network>& networks, Registered registered);
  // Stops listening, ends the connections and waits for them.
  ~RegistrationListener();
  RegistrationListener(const RegistrationListener&) = delete;
  RegistrationListener& operator=(const RegistrationListener&) = delete;

  // The port held, 0 when none of 53317-53320 could be had.
  int port() const { return port_; }
  // own with the port held (the first port when none is held).
  const localsend::DeviceInfo& ownInfo() const { return own_; }

 private:
  void onRequest(const localsend::IncomingRequest& request);
  void onOutcome(const localsend::ReceiveOutcome& outcome);
  // The receiver's deadlines (idle connections, the answer wait) run every second.
  void tickLoop();

  const Registered registered_;
  localsend::DeviceInfo own_;
  int port_ = 0;
  std::unique_ptr<localsend::Receiver> receiver_;

  std::mutex tickMutex_;  // guards stopping_
  std::condition_variable tickWake_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace ferrolan_cli
