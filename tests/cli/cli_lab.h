// ferrolan-cli (and the peers beside it) in the hosts of a lab of network namespaces:
// each program runs with a data folder of its own, so each has an identity of its own,
// and its JSON event lines are read until the one a test waits for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/engine/discovery/lab.h"
#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace cli_testing {

inline const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";
// A hostile device that floods the device list and claims another device's name.
inline const std::string kHostilePeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/table_peer.py";

// The first event line of that name the program prints within guard; none when it
// ends or the guard runs out first.
inline std::optional<base::Json> nextEvent(testing_support::ScriptedHost& program, const std::string& event,
                                           std::chrono::milliseconds guard = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  for (auto left = guard; left.count() > 0;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())) {
    auto line = program.readLine(left);
    if (!line) return std::nullopt;
    auto json = base::Json::parse(*line);
    if (json && json->get("event").str() == event) return json;
  }
  return std::nullopt;
}

// What a program that ran to its end gave.
struct Ended {
  int code = -1;
  std::string output;
  std::string error;
  std::chrono::steady_clock::duration took{};  // for a guard against waiting, never a measure
};

inline Ended runToEnd(std::unique_ptr<testing_support::ScriptedHost> program,
                      std::chrono::milliseconds guard = std::chrono::seconds(30)) {
  const auto started = std::chrono::steady_clock::now();
  Ended ended;
  while (auto line = program->readLine(guard)) ended.output += *line + "\n";
  ended.code = program->waitExit(guard).value_or(-1);
  ended.took = std::chrono::steady_clock::now() - started;
  ended.error = program->finalStandardError(std::chrono::seconds(2));
  return ended;
}

class CliLab : public testing::Test {
 protected:
  // Makes the lab of hosts SUBNET.1 to SUBNET.hosts; false after skipping the test
  // (no root, no ip, no python3 when the test's peer needs it) or failing it.
  bool makeLab(int hosts, const std::string& subnet, bool needsPython = false) {
    std::string reason = testing_support::Lab::skipReason();
    if (reason.empty() && needsPython && std::system("command -v python3 >/dev/null 2>&1") != 0)
      reason = "the hostile peer needs python3";
    if (!reason.empty()) {
      [&] { GTEST_SKIP() << reason; }();
      return false;
    }
    if (!std::filesystem::exists(kCli)) {
      ADD_FAILURE() << "build ferrolan-cli first";
      return false;
    }
    lab = std::make_unique<testing_support::Lab>(hosts, subnet);
    if (!lab->made()) ADD_FAILURE() << "the lab could not be made";
    return lab->made();
  }

  // The command in the host, its data folder (XDG_DATA_HOME) data/who.
  std::unique_ptr<testing_support::ScriptedHost> inHost(int host, const std::string& who,
                                                        std::vector<std::string> command) {
    testing_support::ProgramOptions options;
    options.arguments = {"exec", lab->name(), std::to_string(host)};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.environment = {"XDG_DATA_HOME=" + (data / who).string()};
    return std::make_unique<testing_support::ScriptedHost>(testing_support::Lab::script(), options);
  }

  // ferrolan-cli with the arguments, as inHost.
  std::unique_ptr<testing_support::ScriptedHost> cliInHost(int host, const std::string& who,
                                                           std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kCli);
    return inHost(host, who, std::move(arguments));
  }

  // "ferrolan-cli receive" under the alias that accepts everything into data/inbox/who;
  // its "listening" event, or none (and a failure) when it did not start.
  std::optional<base::Json> startReceiver(int host, const std::string& who, const std::string& alias,
                                          std::unique_ptr<testing_support::ScriptedHost>* receiver,
                                          std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"receive",   "--accept", "--json",
                                          "--reserve", "0",        "--alias",
                                          alias,       "--folder", (data / "inbox" / who).string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    *receiver = cliInHost(host, who, std::move(arguments));
    auto listening = nextEvent(**receiver, "listening");
    EXPECT_TRUE(listening) << "the receiver did not start: " << (*receiver)->standardError();
    return listening;
  }

  testing_support::TempFolder data;
  std::unique_ptr<testing_support::Lab> lab;
};

}  // namespace cli_testing
