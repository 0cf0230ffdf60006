// Sending from the plug-in object itself, in this process: every line carries
// "jsonrpc", and the caller's message (which several threads may send at once) is
// left as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/plugin.h"
#include "tests/support/standard_stream_capture.h"

namespace {

using base::Json;

class SilentPlugin : public rendalo::Plugin {
 public:
  std::vector<rendalo::Item> query(const rendalo::Query&) override { return {}; }
};

// Runs work with standard output going into a pipe and gives what it wrote.
template <typename Work>
std::string capturedStandardOutput(Work work) {
  testing_support::StandardStreamCapture capture(testing_support::StandardStream::output);
  work();
  return capture.finish();
}

TEST(PluginSend, TheSameMessageFromTwoThreadsIsLeftAsItWas) {
  SilentPlugin plugin;
  const Json message = Json::makeObject({{"method", "rendalo/refresh"}, {"params", Json(Json::Object{})}});
  constexpr int kEach = 100;  // 200 short lines stay far below what a pipe holds
  std::string written = capturedStandardOutput([&] {
    std::thread other([&] {
      for (int i = 0; i < kEach; ++i) plugin.send(message);
    });
    for (int i = 0; i < kEach; ++i) plugin.send(message);
    other.join();
  });
  EXPECT_EQ(message.dump(), R"({"method":"rendalo/refresh","params":{}})");
  std::istringstream lines(written);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line, R"({"jsonrpc":"2.0","method":"rendalo/refresh","params":{}})");
  }
  EXPECT_EQ(count, 2 * kEach);
}

}  // namespace
