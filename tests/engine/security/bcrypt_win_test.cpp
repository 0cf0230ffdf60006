// The CNG side of hashing and randomness on Windows: one SHA-256 provider is opened for
// the process and shared, so hashes made on several threads at once must not mix.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/security/hash.h"
#include "engine/security/random.h"

namespace localsend {
namespace {

TEST(BcryptSha256, HashesOnSeveralThreadsAtOnceKeepTheirOwnState) {
  const std::string input(256 * 1024, 'x');
  const std::string expected = sha256Hex(input);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      Sha256 hash;
      for (int round = 0; round < 20; ++round) {
        for (std::size_t at = 0; at < input.size(); at += 4096) hash.add(std::string_view(input).substr(at, 4096));
        results[t] = hash.hex();
        if (results[t] != expected) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

TEST(BcryptRandom, LargeRequestsAreFilledWhole) {
  // A request far above one block is filled to the end, not only its start.
  const std::string bytes = randomBytes(1 << 20);
  ASSERT_EQ(bytes.size(), 1u << 20);
  EXPECT_NE(bytes.substr(bytes.size() - 64), std::string(64, '\0'));
}

}  // namespace
}  // namespace localsend
