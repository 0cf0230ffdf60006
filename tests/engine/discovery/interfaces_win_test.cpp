// The adapters as GetAdaptersAddresses gives them, and the FERROLAN_INTERFACES rule
// that decides which of them count as hardware. Only read: nothing is sent.
// Our headers come first: the Windows headers define "interface" as a word of their own.
#include "engine/discovery/interfaces.h"
#include "base/text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace localsend {
namespace {

// Sets FERROLAN_INTERFACES for one test and puts the empty value back afterwards, the
// value every test run outside a lab keeps.
class NamedInterfaces {
 public:
  explicit NamedInterfaces(const std::string& names) { set(names); }
  ~NamedInterfaces() { set(""); }

 private:
  static void set(const std::string& names) {
    std::u16string wide = base::toWide(names);
    ::SetEnvironmentVariableW(L"FERROLAN_INTERFACES", reinterpret_cast<const wchar_t*>(wide.c_str()));
  }
};

TEST(InterfacesWin, LoopbackIsListedAndNeverUsable) {
  NamedInterfaces none("");
  std::vector<NetworkInterface> interfaces = listInterfaces();
  auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                               [](const NetworkInterface& i) { return i.addressText == "127.0.0.1"; });
  ASSERT_NE(loopback, interfaces.end());
  EXPECT_TRUE(loopback->loopback);
  EXPECT_EQ(loopback->type, kLoopbackType);
  EXPECT_EQ(loopback->address, 0x7F000001u);
  EXPECT_EQ(loopback->prefixLength, 8);
  EXPECT_GT(loopback->index, 0);
  EXPECT_FALSE(isUsable(*loopback));
  for (const NetworkInterface& record : interfaces) {
    SCOPED_TRACE(record.name + " " + record.addressText);
    EXPECT_FALSE(record.addressText.empty());
    EXPECT_GE(record.prefixLength, 0);
    EXPECT_LE(record.prefixLength, 32);
    // A network id, when Windows gives one, is a braced lower-case GUID.
    if (!record.networkId.empty()) {
      EXPECT_EQ(record.networkId.size(), 38u);
      EXPECT_EQ(record.networkId, base::asciiLower(record.networkId));
    }
  }
}

TEST(InterfacesWin, EmptyFerrolanInterfacesLeavesNothingUsable) {
  NamedInterfaces none("");
  std::vector<NetworkInterface> interfaces = listInterfaces();
  ASSERT_FALSE(interfaces.empty());
  for (const NetworkInterface& record : interfaces) {
    SCOPED_TRACE(record.name + " " + record.addressText);
    EXPECT_FALSE(record.hardware);
    EXPECT_NE(record.type, kWirelessType);
  }
  EXPECT_TRUE(engineNetworks(interfaces, true, true, {}).empty());
}

TEST(InterfacesWin, ExactlyTheNamedAdapterCountsAsHardware) {
  std::vector<NetworkInterface> before = listInterfaces();
  ASSERT_FALSE(before.empty());
  // A real adapter when there is one, else the loopback adapter: the rule is the same.
  auto chosen = std::find_if(before.begin(), before.end(), [](const NetworkInterface& i) { return !i.loopback; });
  if (chosen == before.end()) chosen = before.begin();
  const std::string name = chosen->name;
  ASSERT_FALSE(name.empty());

  NamedInterfaces named(" other , " + name + " ");
  std::vector<NetworkInterface> interfaces = listInterfaces();
  bool seen = false;
  for (const NetworkInterface& record : interfaces) {
    SCOPED_TRACE(record.name + " " + record.addressText);
    EXPECT_EQ(record.hardware, record.name == name);
    seen = seen || record.name == name;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace localsend
