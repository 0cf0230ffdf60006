/*
 * Checks SHA-256 against fixed digests and against itself when fed in pieces, then the shape and
 * variety of random hex tokens and GUID texts. Random values can only be tested by pattern, length
 * and difference.
 */
#include "engine/security/hash.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/security/random.h"

namespace localsend {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(sha256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
}

TEST(Sha256, PiecesHashLikeTheWholeAndTheObjectStartsOver) {
  std::string whole;
  for (int i = 0; i < 100000; ++i) whole += static_cast<char>(i * 31);
  Sha256 hash;
  // Pieces grow as 1, 4, 13, 40 and so on, so their edges fall at varying places within the hash
  // blocks; substr shortens the last.
  for (std::size_t at = 0, piece = 1; at < whole.size(); at += piece, piece = piece * 3 + 1)
    hash.add(std::string_view(whole).substr(at, piece));
  EXPECT_EQ(hash.hex(), sha256Hex(whole));
  // Reading the digest must also reset the object.
  hash.add("abc");
  EXPECT_EQ(hash.hex(), sha256Hex("abc"));
}

TEST(Random, HexTokensAreUpperCaseAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = randomHex(16);
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9A-F]{32}"))) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(randomHex(6).size(), 12u);
  EXPECT_EQ(randomHex(0), "");
}

TEST(Random, GuidTextIsBracedVersionFour) {
  std::string guid = newGuidText();
  EXPECT_EQ(guid.size(), 38u);
  // The fixed 4 is the version and [89AB] the variant.
  EXPECT_TRUE(
      std::regex_match(guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << guid;
  EXPECT_NE(newGuidText(), guid);
}

}  // namespace
}  // namespace localsend
