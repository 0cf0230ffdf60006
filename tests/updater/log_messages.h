// The updater's log as a list of messages, for the tests on both systems.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace updater_testing {

// The log's messages without their time prefix; each line's form is checked on the way.
inline std::vector<std::string> logMessagesOf(const std::filesystem::path& log) {
  std::string text = testing_support::TempFolder::read(log);
  static const std::regex kLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} ([^\r\n]*)\r\n)");
  std::vector<std::string> messages;
  auto position = text.cbegin();
  std::smatch match;
  while (position != text.cend()) {
    if (!std::regex_search(position, text.cend(), match, kLine, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "log line of the wrong form: " << std::string(position, text.cend());
      break;
    }
    messages.push_back(match[1].str());
    position = match[0].second;
  }
  return messages;
}

}  // namespace updater_testing
