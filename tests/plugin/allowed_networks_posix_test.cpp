// A data folder that cannot be written (its mode taken away) keeps the change in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "plugin/allowed_networks.h"
#include "tests/plugin/allowed_networks_fixture.h"

namespace localsend {
namespace {

using Fixture = AllowedNetworksFixture;

TEST(AllowedNetworks, UnwritableDataFolderWarnsAndKeepsTheChange) {
  Fixture f;
  // Root ignores folder modes, so the temporary file's place is also taken by a folder.
  std::filesystem::create_directory(f.folder / "networks.json.new");
  ASSERT_EQ(::chmod(f.folder.path().c_str(), 0555), 0);
  testing::internal::CaptureStderr();
  allowNetwork(f.list, f.stateLock, f.folder.path(), "{n}", "Cafe", f.requestPass);
  std::string log = testing::internal::GetCapturedStderr();
  ::chmod(f.folder.path().c_str(), 0755);
  EXPECT_NE(log.find("localsend warning: networks.json could not be written"), std::string::npos) << log;
  EXPECT_EQ(f.list, (AllowedNetworks{{"{n}", "Cafe"}}));
  EXPECT_EQ(f.passes, 1);
  EXPECT_FALSE(std::filesystem::exists(f.folder / "networks.json"));
}

}  // namespace
}  // namespace localsend
