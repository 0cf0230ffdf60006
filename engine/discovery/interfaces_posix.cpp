// Interfaces from getifaddrs, their kind from /sys/class/net, the network id from
// the kernel's route and neighbour tables.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/discovery/firewall.h"
#include "engine/discovery/interfaces.h"
#include "engine/discovery/interfaces_proc.h"
#include "engine/http/address.h"

namespace localsend {
namespace {

std::string readText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool sysEntryExists(const std::string& interface, const char* entry) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path("/sys/class/net") / interface / entry, error);
}

std::int32_t prefixOf(const sockaddr* netmask) {
  if (!netmask || netmask->sa_family != AF_INET) return 24;
  auto mask = reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr;
  return std::popcount(static_cast<std::uint32_t>(mask));
}

// An address label ("eth0:1") names the device before the colon.
std::string deviceOf(const char* name) {
  std::string device(name);
  return device.substr(0, device.find(':'));
}

}  // namespace

std::vector<NetworkInterface> listInterfaces() {
  std::vector<NetworkInterface> interfaces;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return interfaces;
  // Read once per pass so every address sees the same tables.
  const std::string routeText = readText("/proc/net/route");
  const std::string arpText = readText("/proc/net/arp");
  const char* named = std::getenv("FERROLAN_INTERFACES");
  // Without firewalld no zone tells the category: it stays unknown, so receiving
  // on such a network waits for the user's allowance.
  const bool zonesKnown = firewalldRuns();
  constexpr unsigned kUpAndRunning = IFF_UP | IFF_RUNNING;

  for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    if ((entry->ifa_flags & kUpAndRunning) != kUpAndRunning) continue;
    NetworkInterface record;
    const std::string device = deviceOf(entry->ifa_name);
    record.name = device;
    record.index = static_cast<std::int32_t>(if_nametoindex(device.c_str()));
    record.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    record.addressText = addressText(record.address);
    record.prefixLength = prefixOf(entry->ifa_netmask);
    record.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    const bool wireless = sysEntryExists(device, "wireless") || sysEntryExists(device, "phy80211");
    record.type = record.loopback ? kLoopbackType : wireless ? kWirelessType : kEthernetType;
    record.hardware = sysEntryExists(device, "device");
    // FERROLAN_INTERFACES keeps test and development machines off real networks:
    // when it is set, exactly the interfaces it names take part. Others are neither
    // hardware nor wireless, so even a wireless adapter stays out.
    if (named) {
      record.hardware = namedIn(named, device);
      if (!record.hardware && record.type == kWirelessType) record.type = kEthernetType;
    }
    if (zonesKnown) record.category = categoryOfZone(zoneOfInterface(FirewalldFiles(), device));
    record.networkId = networkIdFrom(networkSeed(routeText, arpText, device, record.address, record.prefixLength));
    record.networkName = device;
    interfaces.push_back(std::move(record));
  }
  freeifaddrs(all);
  return interfaces;
}

std::vector<SeenInterface> seenInterfaces() {
  std::vector<SeenInterface> seen;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return seen;
  const std::vector<NetworkInterface> listed = listInterfaces();
  const bool namesGiven = std::getenv("FERROLAN_INTERFACES") != nullptr;
  constexpr unsigned kUpAndRunning = IFF_UP | IFF_RUNNING;
  // Every name once, in the system's order: its first listed address tells its
  // reason; without one it is down or has no IPv4 address.
  for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name) continue;
    const std::string device = deviceOf(entry->ifa_name);
    bool known = false;
    for (const SeenInterface& other : seen) known = known || other.name == device;
    if (known) continue;
    SeenInterface entrySeen;
    entrySeen.name = device;
    const NetworkInterface* record = nullptr;
    for (const NetworkInterface& nic : listed) {
      if (nic.name == device && (!record || isUsable(nic))) record = &nic;
    }
    if (record) {
      entrySeen.addressText = record->addressText;
      entrySeen.why = leftOutBecause(*record, namesGiven);
    } else {
      bool up = false;
      for (ifaddrs* other = all; other; other = other->ifa_next) {
        if (!other->ifa_name || deviceOf(other->ifa_name) != device) continue;
        up = up || (other->ifa_flags & kUpAndRunning) == kUpAndRunning;
        if (other->ifa_addr && other->ifa_addr->sa_family == AF_INET && entrySeen.addressText.empty()) {
          entrySeen.addressText =
              addressText(ntohl(reinterpret_cast<const sockaddr_in*>(other->ifa_addr)->sin_addr.s_addr));
        }
      }
      entrySeen.why = up ? LeftOutBecause::noIPv4 : LeftOutBecause::down;
    }
    seen.push_back(std::move(entrySeen));
  }
  freeifaddrs(all);
  return seen;
}

}  // namespace localsend
