// Sending from the plug-in object itself, in this process: every line carries
// "jsonrpc", and the caller's message (which several threads may send at once) is
// left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/plugin.h"

namespace {

using rendalo::Json;

class SilentPlugin : public rendalo::Plugin {
 public:
  std::vector<rendalo::Item> query(const rendalo::Query&) override { return {}; }
};

// Runs work with standard output going into a pipe and gives what it wrote.
template <typename Work>
std::string capturedStandardOutput(Work work) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  work();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  return text;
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
