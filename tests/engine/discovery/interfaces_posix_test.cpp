// The interfaces this system lists: none usable under an empty FERROLAN_INTERFACES, and
// real records read inside a lab host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/discovery/interfaces.h"
#include "engine/http/address.h"
#include "tests/engine/discovery/lab.h"

namespace localsend {
namespace {

using testing_support::Lab;

// Set empty for every test run: no interface of this machine takes part.
TEST(Interfaces, EmptyFerrolanInterfacesLeavesNothingUsable) {
  ASSERT_EQ(::setenv("FERROLAN_INTERFACES", "", 1), 0);
  std::vector<NetworkInterface> all = listInterfaces();
  for (const NetworkInterface& i : all) {
    EXPECT_FALSE(i.hardware) << i.name;
    EXPECT_FALSE(isUsable(i)) << i.name;
  }
  bool sawLoopback = false;
  for (const NetworkInterface& i : all) {
    if (i.address == parseAddress("127.0.0.1")) {
      sawLoopback = true;
      EXPECT_TRUE(i.loopback);
      EXPECT_EQ(i.type, kLoopbackType);
      EXPECT_EQ(i.prefixLength, 8);
      EXPECT_EQ(i.addressText, "127.0.0.1");
    }
  }
  EXPECT_TRUE(sawLoopback);
}

// Runs inside a lab host (started by the test below): prints one line per record.
TEST(Interfaces, PrintRecordsWhenAskedByTheLabTest) {
  if (!std::getenv("FERROLAN_PRINT_INTERFACES")) GTEST_SKIP() << "only run inside a lab host";
  for (const NetworkInterface& i : listInterfaces()) {
    std::printf("record %s %d %s %d %d %d %d %d %s\n", i.name.c_str(), i.index, i.addressText.c_str(), i.prefixLength,
                i.type, i.hardware, i.loopback, isUsable(i), i.networkId.c_str());
  }
}

std::vector<std::string> recordsIn(const Lab& lab, int host) {
  char self[4096] = {};
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string output = lab.run(host, "FERROLAN_PRINT_INTERFACES=1 " + std::string(self, length) +
                                         " --gtest_filter=Interfaces.PrintRecordsWhenAskedByTheLabTest");
  std::vector<std::string> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("record ", 0) == 0) records.push_back(line.substr(7));
  }
  return records;
}

TEST(Interfaces, LabHostWithTwoAddressesOnOneVeth) {
  std::string reason = Lab::skipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  Lab lab(3);
  ASSERT_TRUE(lab.made());
  int status = -1;
  lab.run(1, "ip addr add 10.213.9.1/28 dev lab0", &status);
  ASSERT_EQ(status, 0);

  std::vector<std::string> records = recordsIn(lab, 1);
  ASSERT_EQ(records.size(), 3u);
  std::smatch m;
  const std::regex form("(\\S+) (\\d+) (\\S+) (\\d+) (\\d+) (\\d) (\\d) (\\d) (\\S+)");
  ASSERT_TRUE(std::regex_match(records[0], m, form)) << records[0];
  EXPECT_EQ(m[1], "lo");
  EXPECT_EQ(m[5], "24");
  EXPECT_EQ(m[8], "0");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(records[1], first, form)) << records[1];
  ASSERT_TRUE(std::regex_match(records[2], second, form)) << records[2];
  EXPECT_EQ(first[1], "lab0");
  EXPECT_EQ(second[1], "lab0");
  EXPECT_EQ(first[2], second[2]);  // one interface index
  EXPECT_EQ(first[3], "10.213.7.1");
  EXPECT_EQ(first[4], "24");
  EXPECT_EQ(second[3], "10.213.9.1");
  EXPECT_EQ(second[4], "28");
  EXPECT_EQ(first[6], "1");  // named by FERROLAN_INTERFACES
  EXPECT_EQ(first[8], "1");
  EXPECT_EQ(first[5], "6");
  EXPECT_NE(first[9], second[9]);  // two networks, two ids

  // The id is the same on the next run.
  std::vector<std::string> again = recordsIn(lab, 1);
  EXPECT_EQ(again, records);

  // With a default gateway whose hardware address is known, the id comes from it.
  std::string gatewayMac = lab.run(3, "cat /sys/class/net/lab0/address");
  gatewayMac.erase(gatewayMac.find_last_not_of("\n") + 1);
  lab.run(1,
          "ip route add default via 10.213.7.3 && ip neigh replace 10.213.7.3 lladdr " + gatewayMac +
              " dev lab0 nud permanent",
          &status);
  ASSERT_EQ(status, 0);
  records = recordsIn(lab, 1);
  ASSERT_EQ(records.size(), 3u);
  ASSERT_TRUE(std::regex_match(records[1], first, form));
  EXPECT_EQ(first[9], networkIdFrom("gateway " + gatewayMac));
}

}  // namespace
}  // namespace localsend
