/*
 * Chooses the networks a command works on and words the message for when there are none. Networks
 * come either from the machine's interface list, filtered by the engine's rules, or from addresses
 * the user gave, matched against such a list without the usability filter. That is why
 * announcedNetworks filters the listening networks again before the discovery gets them. The
 * failure path reads the interfaces seen and prints a reason for each.
 */
#include "cli/usable_networks.h"

#include <cstdlib>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "engine/discovery/interfaces.h"

namespace ferrolan_cli {
namespace {

using Why = localsend::LeftOutBecause;

// notNamed is the one reason that reads namedInterfaces, so it must come with a value; the other
// reasons work with none.
std::string whyText(Why why, const std::optional<std::string>& namedInterfaces) {
  switch (why) {
    case Why::usable:
      return "usable";
    case Why::loopback:
      return "the loopback, which reaches no other device";
    case Why::notNamed:
      return namedInterfaces->empty() ? "FERROLAN_INTERFACES is set to the empty text, which names none"
                                      : "not named in FERROLAN_INTERFACES=" + shownName(*namedInterfaces);
    case Why::noHardware:
      return "no hardware behind it (a bridge, tunnel or virtual link)";
    case Why::down:
      return "down";
    case Why::noIPv4:
      return "no IPv4 address";
    case Why::linkLocal:
      return "only a link-local address (169.254.x.x): no network gave it one";
  }
  return "left out";
}

}  // namespace

std::vector<std::string> noUsableNetworkLines(const std::string& first,
                                              const std::vector<localsend::SeenInterface>& seen,
                                              const std::optional<std::string>& namedInterfaces,
                                              const std::string& howToChoose) {
  // With nothing seen, the result is this line and the closing advice; with three interfaces it is
  // five lines.
  std::vector<std::string> lines = {first + (seen.empty() ? "; the system listed no interface" : "; seen:")};
  for (const localsend::SeenInterface& one : seen) {
    const std::string address = one.addressText.empty() ? "" : " (" + one.addressText + ")";
    lines.push_back("  " + shownName(one.name) + address + ": " + whyText(one.why, namedInterfaces));
  }
  lines.push_back("choose one with " + howToChoose);
  return lines;
}

int failWithoutNetwork(const std::string& first, const std::string& howToChoose) {
  // An unset variable gives null and one set to nothing gives "". The optional keeps the two
  // apart, because whyText words the empty value differently.
  const char* named = std::getenv("FERROLAN_INTERFACES");
  const std::optional<std::string> namedInterfaces = named ? std::optional<std::string>(named) : std::nullopt;
  for (const std::string& line : noUsableNetworkLines(first, localsend::seenInterfaces(), namedInterfaces, howToChoose))
    warn(line);
  return kExitFailed;
}

std::vector<localsend::Network> usableNetworks(bool receiving) {
  // With receiveOnAllNetworks true, receivingAllowed returns before it looks at the category or
  // the ids, so the empty set shuts nothing out and each network's receiving flag equals the
  // argument.
  return localsend::engineNetworks(localsend::listInterfaces(), receiving, true, {});
}

bool ownNetworks(const std::vector<localsend::Network>& given, const std::vector<localsend::NetworkInterface>& machine,
                 std::vector<localsend::Network>* networks, std::string* error) {
  // Cleared first, so after a failure it holds just the networks matched before the address that
  // failed.
  networks->clear();
  for (const localsend::Network& wanted : given) {
    const localsend::NetworkInterface* found = nullptr;
    for (const localsend::NetworkInterface& nic : machine) {
      if (nic.address == wanted.address) {
        found = &nic;
        break;
      }
    }
    if (!found) {
      std::string known;
      for (const localsend::NetworkInterface& nic : machine) known += (known.empty() ? "" : ", ") + nic.addressText;
      *error = "--address " + wanted.addressText + ": not an address of this machine (" +
               (known.empty() ? std::string("it has none") : "it has " + known) + ")";
      return false;
    }
    localsend::Network network;
    // Assigning through the base copies the machine's prefix too, so the given one has to be set
    // after this.
    static_cast<localsend::NetworkInterface&>(network) = *found;
    network.prefixLength = wanted.prefixLength;
    network.receiving = true;
    networks->push_back(network);
  }
  return true;
}

std::vector<localsend::Network> announcedNetworks(const std::vector<localsend::Network>& listening) {
  std::vector<localsend::Network> announced;
  for (const localsend::Network& network : listening)
    if (localsend::isUsable(network)) announced.push_back(network);
  return announced;
}

}  // namespace ferrolan_cli
