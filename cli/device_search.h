// One search for LocalSend devices on the usable networks, as "discover" and a send
// to a named device make it: announcements, answers, and the /24 scan when nobody
// answers in the first second. It holds a port of its own for as long as it lives
// and announces that one, so the devices that answer by registering reach it. It
// waits in the command's main loop, so a stop signal ends it early.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/discovery/discovery.h"
#include "engine/security/device_credentials.h"
#include "engine/service/service.h"

namespace ferrolan_cli {

class DeviceSearch {
 public:
  // credentials must outlive the search. Listens at once on the networks'
  // addresses (the first free port from 53317 to 53320); nothing is sent until run.
  DeviceSearch(const localsend::DeviceCredentials& credentials, const std::string& alias,
               const std::vector<localsend::Network>& networks);
  ~DeviceSearch();
  DeviceSearch(const DeviceSearch&) = delete;
  DeviceSearch& operator=(const DeviceSearch&) = delete;

  // The port announced and listened on; 0 when none could be had, and then the
  // search only listens for the announcements of others (saying so on standard
  // error), since every answer would go to a port of another program.
  int port() const { return listening_.port; }
  // This device as the search describes it, with the port held.
  const localsend::DeviceInfo& ownInfo() const { return listening_.ownInfo; }

  // Searches for up to milliseconds, less when enough says the devices seen so far
  // are enough (asked several times a second). False when a stop signal ended it.
  bool run(int milliseconds, const std::function<bool(const std::vector<localsend::Device>&)>& enough);
  std::vector<localsend::Device> devices() const;
  // How to reach the device through the network it was seen on.
  std::optional<localsend::Target> targetFor(const localsend::Device& device) const;

 private:
  // The engine's receiver takes registrations only; they feed its discovery.
  std::unique_ptr<localsend::Service> engine_;
  localsend::PassResult listening_;  // its one network pass
};

}  // namespace ferrolan_cli
