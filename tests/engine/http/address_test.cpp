// The IPv4 address helpers.
#include "engine/http/address.h"

#include <gtest/gtest.h>

namespace localsend {
namespace {

// Checks the pure conversions between dotted text and 32-bit addresses, and the prefix comparison
// built on such values. Addresses are in host order, with the first number in the highest byte.
// The subnet cases use parseAddress for their input, so a parser failure can show up there too.
TEST(SameSubnet, Cases) {
  const std::uint32_t a = parseAddress("192.168.1.7");
  const std::uint32_t b = parseAddress("192.168.1.200");
  struct SubnetCase {
    std::uint32_t first, second;
    int prefix;
    bool same;
  };
  // The last numbers 7 (00000111) and 200 (11001000) differ in their top bit, so /24 matches and
  // /25 does not. Prefixes outside 0 to 32 give an answer too: -5 matches like 0.
  const SubnetCase table[] = {
      {a, b, 24, true},
      {a, b, 25, false},
      {a, b, 0, true},
      {parseAddress("10.0.0.1"), parseAddress("200.1.1.1"), 0, true},
      {parseAddress("10.0.0.1"), parseAddress("200.1.1.1"), -5, true},
      {a, a, 32, true},
      {a, b, 32, false},
      {a, b, 40, false},
      {parseAddress("10.1.2.3"), parseAddress("10.200.0.1"), 8, true},
      {parseAddress("10.1.2.3"), parseAddress("11.1.2.3"), 1, true},
      {parseAddress("10.1.2.3"), parseAddress("138.1.2.3"), 1, false},
      {parseAddress("10.0.0.1"), parseAddress("10.0.0.2"), 31, false},
      {parseAddress("10.0.0.2"), parseAddress("10.0.0.3"), 31, true},
  };
  for (const SubnetCase& c : table) {
    EXPECT_EQ(sameSubnet(c.first, c.second, c.prefix), c.same)
        << addressText(c.first) << " " << addressText(c.second) << "/" << c.prefix;
  }
}

TEST(ParseAddress, DottedIpv4OnlyInHostOrder) {
  const std::pair<const char*, std::uint32_t> table[] = {
      {"192.168.1.7", 0xC0A80107u},
      {"10.213.7.1", 0x0AD50701u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"0.0.0.0", 0},
      {"300.1.1.1", 0},
      {"", 0},
      {"localhost", 0},
      {"example.org", 0},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {" 1.2.3.4", 0},
      {"1.2.3.4 ", 0},
      {"::1", 0},
  };
  for (const auto& [text, value] : table) EXPECT_EQ(parseAddress(text), value) << text;
  // The explicit length 12 keeps the zero byte and the text after it; a parser stopping at the
  // zero would accept 1.2.3.4.
  EXPECT_EQ(parseAddress(std::string("1.2.3.4\0junk", 12)), 0u);
}

TEST(AddressText, DottedDecimalAndRoundTrip) {
  EXPECT_EQ(addressText(0xC0A80107u), "192.168.1.7");
  EXPECT_EQ(addressText(0), "0.0.0.0");
  EXPECT_EQ(addressText(0xFFFFFFFFu), "255.255.255.255");
  // Zero is left out because it is also what parseAddress gives on failure.
  for (std::uint32_t value : {0x01020304u, 0x7F000001u, 0xA9FE0001u}) {
    EXPECT_EQ(parseAddress(addressText(value)), value);
  }
}

}  // namespace
}  // namespace localsend
