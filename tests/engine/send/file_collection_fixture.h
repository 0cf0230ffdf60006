// Collecting the files to send from chosen paths, as (name, size) pairs in name order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/send/file_collection.h"
#include "tests/support/temp_folder.h"
#include "base/text.h"

namespace localsend {

namespace fs = std::filesystem;

using testing_support::widePath;

// (fileName, size) in name order: the system lists folder entries in no fixed order.
using Collected = std::vector<std::pair<std::string, std::uint64_t>>;

inline Collected namesAndSizes(const std::vector<OutgoingFile>& files) {
  Collected collected;
  for (const auto& file : files) collected.emplace_back(file.fileName, file.size);
  std::sort(collected.begin(), collected.end());
  return collected;
}

inline Collected collect(const std::vector<fs::path>& chosen) {
  std::vector<std::u16string> paths;
  for (const auto& path : chosen) paths.push_back(widePath(path));
  std::vector<OutgoingFile> files;
  std::string error;
  EXPECT_TRUE(collectFiles(paths, &files, &error)) << error;
  return namesAndSizes(files);
}

inline void expectNothingToSend(const std::vector<std::u16string>& paths) {
  SCOPED_TRACE(paths.empty() ? std::string("nothing chosen") : base::toUtf8(paths.front()));
  std::vector<OutgoingFile> files;
  std::string error;
  EXPECT_FALSE(collectFiles(paths, &files, &error));
  EXPECT_EQ(error, "no files (empty folders, or gone)");
  EXPECT_TRUE(files.empty());
}

}  // namespace localsend
