// One search for LocalSend devices on the usable networks, as "discover" and a send
// to a named device make it: announcements, answers, and the /24 scan when nobody
// answers in the first second. It waits in the command's main loop, so a stop
// signal ends it early.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/discovery/discovery.h"

namespace ferrolan_cli {

class DeviceSearch {
 public:
  // credentials must outlive the search. Nothing is sent until run.
  DeviceSearch(const localsend::TlsCredentials& credentials, const localsend::DeviceInfo& own,
               const std::vector<localsend::Network>& networks);
  ~DeviceSearch();
  DeviceSearch(const DeviceSearch&) = delete;
  DeviceSearch& operator=(const DeviceSearch&) = delete;

  // Searches for up to milliseconds, less when enough says the devices seen so far
  // are enough (asked several times a second). False when a stop signal ended it.
  bool run(int milliseconds, const std::function<bool(const std::vector<localsend::Device>&)>& enough);
  std::vector<localsend::Device> devices() const;
  // How to reach the device through the network it was seen on.
  std::optional<localsend::Target> targetFor(const localsend::Device& device) const;

 private:
  std::unique_ptr<localsend::Discovery> discovery_;
};

}  // namespace ferrolan_cli
