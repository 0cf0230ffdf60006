// Parsing of /proc/net/route and /proc/net/arp, and the network id.
#include "engine/discovery/interfaces_proc.h"

#include <sstream>
#include <vector>

#include "engine/discovery/interfaces.h"
#include "engine/http/address.h"
#include "engine/security/hash.h"
#include "base/text.h"

namespace localsend {
namespace {

// Splits on any run of blanks or tabs, so padded columns give no empty fields. A blank line gives
// an empty vector, which the callers' size checks drop.
std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream words{std::string(line)};
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

// Passes views into text, without the newline. A final newline adds no empty last line. visit
// cannot end the walk, so visitors return early once they have their answer.
template <typename Visit>
void eachLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    visit(text.substr(0, end));
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool parseHex32(const std::string& text, std::uint32_t* value) {
  std::uint64_t parsed = 0;
  if (!base::parseHex(text, 8, &parsed)) return false;
  *value = static_cast<std::uint32_t>(parsed);
  return true;
}

// /proc/net/route writes addresses as the hexadecimal of the network-order bytes
// read as a little-endian number.
std::uint32_t fromRouteHex(std::uint32_t value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

}  // namespace

std::uint32_t defaultGatewayOf(std::string_view routeText, std::string_view interfaceName) {
  constexpr std::uint32_t kUp = 0x1, kGateway = 0x2;
  std::uint32_t gateway = 0;
  eachLine(routeText, [&](std::string_view line) {
    std::vector<std::string> f = fields(line);
    std::uint32_t destination = 0, via = 0, flags = 0, mask = 0;
    // The first row that qualifies wins; later ones are skipped.
    if (gateway != 0 || f.size() < 8 || f[0] != interfaceName) return;
    if (!parseHex32(f[1], &destination) || !parseHex32(f[2], &via) || !parseHex32(f[3], &flags) ||
        !parseHex32(f[7], &mask)) {
      return;
    }
    if (destination == 0 && mask == 0 && (flags & kUp) && (flags & kGateway)) gateway = fromRouteHex(via);
  });
  return gateway;
}

std::string hardwareAddressOf(std::string_view arpText, std::uint32_t address, std::string_view interfaceName) {
  constexpr std::uint32_t kComplete = 0x2;
  const std::string wanted = addressText(address);
  std::string found;
  eachLine(arpText, [&](std::string_view line) {
    std::vector<std::string> f = fields(line);
    std::uint32_t flags = 0;
    if (!found.empty() || f.size() < 6 || f[0] != wanted || f[5] != interfaceName) return;
    // The prefix is checked here because only the digits after it go to parseHex32; a size of 3
    // leaves at least one.
    if (f[2].size() < 3 || f[2][0] != '0' || (f[2][1] != 'x' && f[2][1] != 'X')) return;
    if (!parseHex32(f[2].substr(2), &flags) || !(flags & kComplete)) return;
    if (f[3] == "00:00:00:00:00:00") return;
    found = base::asciiLower(f[3]);
  });
  return found;
}

std::string networkSeed(std::string_view routeText, std::string_view arpText, std::string_view interfaceName,
                        std::uint32_t address, std::int32_t prefixLength) {
  std::uint32_t gateway = defaultGatewayOf(routeText, interfaceName);
  if (gateway != 0) {
    std::string hardware = hardwareAddressOf(arpText, gateway, interfaceName);
    if (!hardware.empty()) return "gateway " + hardware;
  }
  return "network " + std::string(interfaceName) + " " + addressText(address & subnetMask(prefixLength)) + "/" +
         std::to_string(prefixLength);
}

std::string networkIdFrom(std::string_view seed) {
  std::string hex = base::asciiLower(sha256Hex(seed));
  // Uses the first 32 hex digits of the hash, cut 8-4-4-4-12.
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12) + "}";
}

bool namedIn(std::string_view list, std::string_view interfaceName) {
  bool named = false;
  while (!named) {
    std::size_t comma = list.find(',');
    // An empty list or a doubled comma yields an empty item, which must not match an empty
    // interface name.
    named = base::trimSpace(list.substr(0, comma)) == interfaceName && !interfaceName.empty();
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return named;
}

}  // namespace localsend
