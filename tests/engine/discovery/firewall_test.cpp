// The firewalld probe over zone and service files in a folder of the test's own.
#include "engine/discovery/firewall.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using testing_support::TempFolder;

// Writes small zone and service files into a temporary folder and checks what the firewalld probe
// concludes from them, so the machine's real configuration plays no part. The etc folder stands
// for the user's files and usr for the shipped ones. A probe goes from the default zone's name to
// that zone's file and on to the services it names. Each test, and each table case, builds its own
// fixture; root must stay declared before files, whose paths are made from it.
struct Firewalld {
  TempFolder root;
  FirewalldFiles files{root / "etc", root / "usr"};
};

TEST(Firewall, NotRunningProbesNothing) {
  Firewalld f;
  f.root.write("usr/zones/public.xml", "<zone><port protocol=\"tcp\" port=\"53317\"/></zone>");
  // With the running argument false the result equals a default state, although the shipped zone
  // opens the port.
  EXPECT_EQ(probeFirewallFiles(f.files, false, 53317), FirewallState());
}

TEST(Firewall, PortOpenInTheDefaultZone) {
  struct Case {
    const char* what;
    const char* zone;
    bool allow;
  };
  // The range case holds 53317 between 53310 and 53320, and its single quotes and spaced end tag
  // vary the XML form. 5331 is a leading part of 53317, so comparing ports as text prefixes would
  // wrongly pass.
  const Case table[] = {
      {"port", "<zone>\n  <port protocol=\"tcp\" port=\"53317\"/>\n</zone>", true},
      {"range", "<zone><port port='53310-53320' protocol='tcp' /></zone>", true},
      {"udp only", "<zone><port protocol=\"udp\" port=\"53317\"/></zone>", false},
      {"other port", "<zone><port protocol=\"tcp\" port=\"5331\"/></zone>", false},
      {"through a service", "<zone><service name=\"transfer\"/></zone>", true},
      {"service without the port", "<zone><service name=\"ssh\"/></zone>", false},
      {"nothing open", "<zone/>", false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    Firewalld f;
    f.root.write("etc/firewalld.conf", "# comment\nDefaultZone=home\n");
    f.root.write("etc/zones/home.xml", c.zone);
    // The zone lies in etc and the services in usr, so the "through a service" case passes only if
    // a service is looked up beyond the zone's own folder.
    f.root.write("usr/services/transfer.xml", "<service><port protocol=\"tcp\" port=\"53317\"/></service>");
    f.root.write("usr/services/ssh.xml", "<service><port protocol=\"tcp\" port=\"22\"/></service>");
    FirewallState state = probeFirewallFiles(f.files, true, 53317);
    EXPECT_TRUE(state.probed);
    EXPECT_TRUE(state.firewallOn);
    EXPECT_EQ(state.allowRule, c.allow);
    // A port that nothing opens shows up as a missing allow rule, not as a block rule.
    EXPECT_FALSE(state.blockRule);
  }
}

TEST(Firewall, UserZoneReplacesTheShippedOneAndUnreadableZoneIsNotProbed) {
  Firewalld f;
  f.root.write("usr/zones/public.xml", "<zone><port protocol=\"tcp\" port=\"53317\"/></zone>");
  // No firewalld.conf exists yet, so this also relies on public being the default zone.
  EXPECT_TRUE(probeFirewallFiles(f.files, true, 53317).allowRule);
  // The shipped file still opens the port; the user's empty zone must hide it entirely rather than
  // be merged with it.
  f.root.write("etc/zones/public.xml", "<zone/>");
  EXPECT_FALSE(probeFirewallFiles(f.files, true, 53317).allowRule);

  // A zone name becomes part of a file path, so one with path separators is refused and public is
  // used.
  f.root.write("etc/firewalld.conf", "DefaultZone=../../secret\n");
  EXPECT_EQ(defaultZone(f.files), "public");
  // Neither folder has this zone. The firewall still counts as on, which sets this apart from the
  // default state given when it is not running.
  f.root.write("etc/firewalld.conf", "DefaultZone=missing\n");
  FirewallState state = probeFirewallFiles(f.files, true, 53317);
  EXPECT_FALSE(state.probed);
  EXPECT_TRUE(state.firewallOn);
}

TEST(Firewall, InterfaceZoneGivesTheCategory) {
  Firewalld f;
  f.root.write("etc/firewalld.conf", "DefaultZone=drop\n");
  f.root.write("etc/zones/home.xml", "<zone><interface name=\"eth1\"/></zone>");
  f.root.write("usr/zones/internal.xml", "<zone><interface name=\"eth2\"/></zone>");
  EXPECT_EQ(zoneOfInterface(f.files, "eth1"), "home");
  EXPECT_EQ(zoneOfInterface(f.files, "eth2"), "internal");
  // "eth" begins both listed names but equals neither, so it falls back to the default zone, drop.
  EXPECT_EQ(zoneOfInterface(f.files, "eth"), "drop");

  const std::pair<const char*, NetworkCategory> table[] = {
      {"public", NetworkCategory::public_},   {"external", NetworkCategory::public_},
      {"dmz", NetworkCategory::public_},      {"block", NetworkCategory::public_},
      {"drop", NetworkCategory::public_},     {"home", NetworkCategory::private_},
      {"work", NetworkCategory::private_},    {"internal", NetworkCategory::private_},
      {"trusted", NetworkCategory::private_}, {"libvirt", NetworkCategory::unknown},
  };
  for (const auto& [zone, category] : table) EXPECT_EQ(categoryOfZone(zone), category) << zone;
}

}  // namespace
}  // namespace localsend
