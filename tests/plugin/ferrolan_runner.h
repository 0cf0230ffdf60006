// The real ferrolan program as the launcher runs it, for tests: a scripted host on its
// pipes, the initialize request, and waits for the lines it writes (answers and
// notifications on standard output, log lines on standard error).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "tools/scripted_host/scripted_host.h"

namespace plugin_testing {

inline const std::string kFerrolan = FERROLAN_BINARY_DIR "/ferrolan";
inline const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";

// The next output line that satisfies wanted; lines before it are skipped.
inline std::optional<std::string> waitForLine(testing_support::ScriptedHost& host,
                                              const std::function<bool(const std::string&)>& wanted,
                                              std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = host.readLine(left);
    if (!line) return std::nullopt;
    if (wanted(*line)) return line;
  }
}

// The next notification of the given method ("rendalo/notify", "rendalo/refresh").
inline std::optional<std::string> waitForNotification(testing_support::ScriptedHost& host, const std::string& method,
                                                      std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  return waitForLine(
      host,
      [&](const std::string& line) {
        std::optional<base::Json> message = base::Json::parse(line);
        return message && message->get("method").str() == method;
      },
      patience);
}

// The answer to the request with this id.
inline std::optional<base::Json> waitForAnswer(testing_support::ScriptedHost& host, int id,
                                               std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  std::optional<base::Json> answer;
  waitForLine(
      host,
      [&](const std::string& line) {
        std::optional<base::Json> message = base::Json::parse(line);
        if (!message || !message->get("id").isNumber() || message->get("id").number != id) return false;
        answer = message->get("result");
        return true;
      },
      patience);
  return answer;
}

inline std::string initializeLine(const base::Json& settings, const std::string& dataDir,
                                  const std::string& locale = "en") {
  base::Json params = base::Json::makeObject({{"settings", settings}, {"locale", locale}});
  if (!dataDir.empty()) params.set("dataDir", dataDir);
  return base::Json::makeObject({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", params}}).dump();
}

inline std::string queryLine(int id, const std::string& text, const std::string& keyword = "ls") {
  return base::Json::makeObject(
             {{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "query"},
              {"params", base::Json::makeObject({{"text", text}, {"keyword", keyword}, {"queryId", id}})}})
      .dump();
}

// The row of that id, asked for (as the launcher re-asks) until it shows; nextId gives
// the queries their ids.
inline std::optional<base::Json> waitForRow(testing_support::ScriptedHost& plugin, int& nextId, const std::string& text,
                                            const std::string& id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int asked = nextId++;
    EXPECT_TRUE(plugin.writeLine(queryLine(asked, text)));
    const base::Json answer = waitForAnswer(plugin, asked).value_or(base::Json());
    for (const base::Json& row : answer.get("items").items()) {
      if (row.get("id").str() == id) return row;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return std::nullopt;
}

inline std::string settingsChangedLine(const base::Json& settings) {
  return base::Json::makeObject({{"jsonrpc", "2.0"},
                                 {"method", "settingsChanged"},
                                 {"params", base::Json::makeObject({{"settings", settings}})}})
      .dump();
}

}  // namespace plugin_testing
