// A discovery engine for the lab tests. Started inside a lab host (a network
// namespace made by tools/netns-lab) with FERROLAN_INTERFACES naming the host's veth,
// it runs a Discovery and a Receiver on the host's networks and prints JSON lines:
//   {"event":"ready","fingerprint":...,"port":...,"networks":[...],"t":MS}
//   {"event":"search","t":MS}            right before a search begins
//   {"event":"changed","t":MS}           each time the discovery tells of a change
//   {"event":"table","t":MS,"searching":B,"devices":[...]}  whenever either changed
// t is the steady clock in milliseconds, the same clock the tests read. Commands on
// standard input, one per line: "search", "announce", "quit" (or the end of input).
//
//   discovery_peer --data FOLDER [--alias NAME]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/discovery/discovery.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/receiver.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "base/json.h"

namespace {

using base::Json;
using localsend::Device;
using localsend::Discovery;
using localsend::Network;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::mutex outputLock;

void print(Json line) {
  line.set("t", nowMs());
  std::string text = line.dump();
  std::lock_guard<std::mutex> lock(outputLock);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Discovery traffic must never leave through the machine's own interfaces, so this
// runs only inside a namespace made by "ip netns" (as the lab's hosts are), never in
// the one of process 1.
bool insideLabHost(std::string* why) {
  const char* named = std::getenv("FERROLAN_INTERFACES");
  if (!named || !*named) {
    *why = "FERROLAN_INTERFACES must name the lab host's interface";
    return false;
  }
  struct stat own {};
  if (::stat("/proc/self/ns/net", &own) != 0) {
    *why = "the own network namespace cannot be read";
    return false;
  }
  struct stat first {};
  if (::stat("/proc/1/ns/net", &first) == 0 && first.st_dev == own.st_dev && first.st_ino == own.st_ino) {
    *why = "this must run inside a lab host, not the machine's own network namespace";
    return false;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    struct stat made {};
    if (::stat(entry.path().c_str(), &made) == 0 && made.st_dev == own.st_dev && made.st_ino == own.st_ino) return true;
  }
  *why = "this must run inside a network namespace made by ip netns";
  return false;
}

Json tableOf(const Discovery& discovery) {
  Json devices = Json(Json::Array{});
  for (const Device& device : discovery.devices()) {
    devices.array->push_back(Json::makeObject({{"fingerprint", device.info.fingerprint},
                                               {"alias", device.info.alias},
                                               {"address", device.address},
                                               {"port", device.info.port},
                                               {"protocol", device.info.protocol},
                                               {"verified", device.verified}}));
  }
  return Json::makeObject({{"event", "table"}, {"searching", discovery.isSearching()}, {"devices", devices}});
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::filesystem::path data;
  std::string alias = "Lab peer";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--data")
      data = argv[i + 1];
    else if (option == "--alias")
      alias = argv[i + 1];
  }
  std::string why;
  if (data.empty()) {
    std::fprintf(stderr, "usage: discovery_peer --data FOLDER [--alias NAME]\n");
    return 2;
  }
  if (!insideLabHost(&why)) {
    std::fprintf(stderr, "discovery_peer: %s\n", why.c_str());
    return 2;
  }
  std::filesystem::create_directories(data / "received");
  auto identity = localsend::loadOrCreateIdentity(data, &why);
  if (!identity) {
    std::fprintf(stderr, "discovery_peer: no identity: %s\n", why.c_str());
    return 1;
  }
  auto server = localsend::acquireCredentials(*identity, false, &why);
  auto client = server ? localsend::acquireCredentials(*identity, true, &why) : nullptr;
  if (!client) {
    std::fprintf(stderr, "discovery_peer: no credentials: %s\n", why.c_str());
    return 1;
  }

  std::vector<Network> networks;
  Json networkTexts = Json(Json::Array{});
  for (const localsend::NetworkInterface& found : localsend::listInterfaces()) {
    if (!localsend::isUsable(found)) continue;
    Network network;
    static_cast<localsend::NetworkInterface&>(network) = found;
    network.receiving = true;
    networks.push_back(network);
    networkTexts.array->push_back(Json(found.addressText + "/" + std::to_string(found.prefixLength)));
  }

  auto discovery = std::make_unique<Discovery>(*client, [] { print(Json::makeObject({{"event", "changed"}})); });
  localsend::ReceiverCallbacks callbacks;
  Discovery* registered = discovery.get();
  callbacks.deviceRegistered = [registered](const localsend::DeviceInfo& info, const std::string& address,
                                            bool verified) { registered->onRegistered(info, address, verified); };
  auto receiver = std::make_unique<localsend::Receiver>(*server, callbacks);
  int port = receiver->listen(networks, localsend::kDefaultPort, true);

  localsend::DeviceInfo own;
  own.alias = alias;
  own.version = "2.2";
  own.deviceModel = "Linux";
  own.deviceType = "desktop";
  own.fingerprint = identity->fingerprint;
  own.port = port == 0 ? localsend::kDefaultPort : port;
  own.protocol = "https";
  receiver->configure(own, "", (data / "received").u16string(), 0);
  discovery->setOwnInfo(own);
  discovery->setNetworks(networks);
  print(Json::makeObject(
      {{"event", "ready"}, {"fingerprint", own.fingerprint}, {"port", port}, {"networks", networkTexts}}));

  // The table is watched rather than told: a device turning verified changes nothing
  // the rows show, so the discovery does not report it.
  std::mutex watchLock;
  std::condition_variable watchEnd;
  bool ending = false;
  std::thread watcher([&] {
    std::string last;
    std::unique_lock<std::mutex> lock(watchLock);
    while (!watchEnd.wait_for(lock, std::chrono::milliseconds(10), [&] { return ending; })) {
      Json table = tableOf(*discovery);
      std::string text = table.dump();
      if (text == last) continue;
      last = text;
      print(table);
    }
  });

  for (std::string command; std::getline(std::cin, command);) {
    if (command == "search") {
      print(Json::makeObject({{"event", "search"}}));
      discovery->search();
    } else if (command == "announce") {
      discovery->announceReceiving();
    } else if (command == "quit") {
      break;
    }
  }

  {
    std::lock_guard<std::mutex> lock(watchLock);
    ending = true;
  }
  watchEnd.notify_all();
  watcher.join();
  receiver->stopReceiving(500);
  discovery->stop();
  receiver.reset();
  discovery.reset();
  return 0;
}
