// firewalld's zone and service files: which zone an interface is in and which
// TCP ports a zone opens. Only the few elements needed are read.
#include "engine/discovery/firewall.h"

#include <sstream>
#include <vector>

#include "base/small_files.h"
#include "base/text.h"

namespace localsend {
namespace {

// Zone and service files are small; anything larger is not one.
constexpr std::uintmax_t kMostFileBytes = 1 << 20;

// The text of the element named tag at each place it starts ("<port ... />").
std::vector<std::string_view> elements(std::string_view xml, std::string_view tag) {
  std::vector<std::string_view> found;
  std::string open = "<" + std::string(tag);
  for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    std::size_t after = at + open.size();
    // The name must end here: with the tag port, an element named ports is passed over.
    if (after >= xml.size() || (xml[after] != ' ' && xml[after] != '\t' && xml[after] != '\n' && xml[after] != '/'))
      continue;
    std::size_t close = xml.find('>', after);
    if (close == std::string_view::npos) break;
    // The views point into xml, so they must not outlive the caller's text.
    found.push_back(xml.substr(at, close - at));
  }
  return found;
}

// A missing attribute gives an empty string, which matches no protocol and which portMatches and
// plainName turn down.
std::string attribute(std::string_view element, std::string_view name) {
  for (char quote : {'"', '\''}) {
    // The leading space keeps port from matching the end of a longer name such as source-port.
    std::string key = " " + std::string(name) + "=" + quote;
    std::size_t at = element.find(key);
    if (at == std::string_view::npos) continue;
    std::size_t start = at + key.size();
    std::size_t end = element.find(quote, start);
    if (end != std::string_view::npos) return std::string(element.substr(start, end - start));
  }
  return std::string();
}

// "53317" or a range "53310-53320".
bool portMatches(const std::string& ports, int port) {
  std::size_t dash = ports.find('-');
  try {
    int low = std::stoi(ports.substr(0, dash));
    // For 53310-53320 the dash is at 5, giving low 53310 and high 53320, so 53317 matches. A
    // single port is its own upper end. Text that does not begin with a number, or a number too
    // large for an int, makes std::stoi throw and matches nothing.
    int high = dash == std::string::npos ? low : std::stoi(ports.substr(dash + 1));
    return low <= port && port <= high;
  } catch (const std::exception&) {
    return false;
  }
}

bool opensTcpPort(std::string_view xml, int port) {
  for (std::string_view element : elements(xml, "port")) {
    // Both attributes must fit on the same element, so 53317 opened for udp does not count.
    if (attribute(element, "protocol") == "tcp" && portMatches(attribute(element, "port"), port)) return true;
  }
  return false;
}

// A name from a file must not lead out of firewalld's folders.
bool plainName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// The user's copy in the config folder replaces the shipped one.
bool readDefinition(const FirewalldFiles& files, const char* kind, const std::string& name, std::string* text) {
  if (!plainName(name)) return false;
  return base::readSmallFile(files.config / kind / (name + ".xml"), kMostFileBytes, text) ||
         base::readSmallFile(files.defaults / kind / (name + ".xml"), kMostFileBytes, text);
}

}  // namespace

std::string defaultZone(const FirewalldFiles& files) {
  std::string text;
  if (base::readSmallFile(files.config / "firewalld.conf", kMostFileBytes, &text)) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      line = base::trimSpace(line);
      if (line.rfind("DefaultZone=", 0) == 0) {
        // 12 is the length of "DefaultZone=". An unusable name is passed over and the reading goes
        // on, so a later line can still give the zone; without one it is public.
        std::string zone = base::trimSpace(line.substr(12));
        if (plainName(zone)) return zone;
      }
    }
  }
  return "public";
}

std::string zoneOfInterface(const FirewalldFiles& files, std::string_view interfaceName) {
  std::error_code error;
  // The config folder comes first, so a binding made there wins over a shipped one.
  for (const auto& folder : {files.config / "zones", files.defaults / "zones"}) {
    // With the error_code forms a missing folder ends only its own round instead of throwing; the
    // next folder's iterator resets error.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".xml") continue;
      std::string text;
      if (!base::readSmallFile(it->path(), kMostFileBytes, &text)) continue;
      for (std::string_view element : elements(text, "interface")) {
        if (attribute(element, "name") == interfaceName) return it->path().stem().string();
      }
    }
  }
  return defaultZone(files);
}

bool zoneOpensTcpPort(const FirewalldFiles& files, const std::string& zone, int port, bool* readable) {
  std::string xml;
  *readable = readDefinition(files, "zones", zone, &xml);
  if (!*readable) return false;
  if (opensTcpPort(xml, port)) return true;
  // A service named ssh leads to services/ssh.xml, whose port elements are tested like the zone's
  // own. A service file that cannot be read is skipped and leaves *readable true.
  for (std::string_view element : elements(xml, "service")) {
    std::string service;
    if (readDefinition(files, "services", attribute(element, "name"), &service) && opensTcpPort(service, port)) {
      return true;
    }
  }
  return false;
}

NetworkCategory categoryOfZone(std::string_view zone) {
  for (const char* name : {"public", "external", "dmz", "block", "drop"}) {
    if (zone == name) return NetworkCategory::public_;
  }
  for (const char* name : {"home", "work", "internal", "trusted"}) {
    if (zone == name) return NetworkCategory::private_;
  }
  return NetworkCategory::unknown;
}

FirewallState probeFirewallFiles(const FirewalldFiles& files, bool running, int port) {
  FirewallState state;
  // The files stay on disk when firewalld is stopped, so they are not read then; their rules would
  // not be in force.
  if (!running) return state;
  state.firewallOn = true;
  bool readable = false;
  state.allowRule = zoneOpensTcpPort(files, defaultZone(files), port, &readable);
  // Tells a closed port from an unread zone: allowRule is false in both, probed only in the
  // second.
  state.probed = readable;
  return state;
}

}  // namespace localsend
