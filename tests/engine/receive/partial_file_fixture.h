// Partial files made below a fresh temporary receive folder, and what lies there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/receive/partial_file.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {

// Every entry below folder, links included, as relative paths with "/" between steps.
inline std::vector<std::string> entriesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PartialFileFixture : public ::testing::Test {
 protected:
  std::u16string root() const { return base::toWide(temp_.path().string()); }
  // A path below the root as the file store makes it: the root, then "/" between steps.
  std::string pathOf(const std::string& relative) const { return temp_.path().string() + "/" + relative; }
  std::u16string at(const std::string& relative) const { return base::toWide(pathOf(relative)); }

  std::optional<PartialFile> make(const std::string& relative, std::uint64_t size, const std::string& checksum = "") {
    std::string reason;
    std::optional<PartialFile> file = PartialFile::create(at(relative), size, checksum, root(), &reason);
    EXPECT_TRUE(file) << reason;
    return file;
  }

  testing_support::TempFolder temp_;
};

}  // namespace localsend
