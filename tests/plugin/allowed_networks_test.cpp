// The allowed-network list and networks.json: bounds on loading, the rewrite in id
// order, and a temporary file that cannot be written.
#include "plugin/allowed_networks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/json.h"
#include "tests/plugin/allowed_networks_fixture.h"

namespace localsend {
namespace {

using Fixture = AllowedNetworksFixture;

// Feeds hand-written networks.json text to the loader and the parser, then changes the list
// through allowNetwork and forgetNetwork. After a change, the tests compare the list in memory,
// the file on disk and the number of passes asked for. Loading cuts 70 entries to the first 64, so
// ids 70 down to 7 stay and 6 to 1 are dropped. Allowing id 1 afterwards is therefore a real
// addition and gives 65.
TEST(AllowedNetworks, SeventyEntriesLoadTheFirst64InFileOrderAndSaveThem) {
  Fixture f;
  std::string text = "{\"allowed\":[";
  // Written in descending id order, so "first in file order" and "lowest ids" differ.
  for (int i = 70; i >= 1; --i) text += entry(idOf(i), "net" + std::to_string(i)) + (i > 1 ? "," : "");
  f.folder.write("networks.json", text + "]}");
  f.load();
  ASSERT_EQ(f.list.size(), 64u);
  EXPECT_EQ(f.list.count(idOf(70)), 1u);
  EXPECT_EQ(f.list.count(idOf(7)), 1u);
  EXPECT_EQ(f.list.count(idOf(6)), 0u);

  allowNetwork(f.list, f.stateLock, f.folder.path(), idOf(1), "late", f.requestPass);
  // Allowing is not bounded: the file holds the 64 loaded entries and the new one.
  std::optional<base::Json> saved = base::Json::parse(f.file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->get("allowed").items().size(), 65u);
  EXPECT_EQ(f.list.size(), 65u);
  EXPECT_EQ(f.list.at(idOf(1)), "late");
}

TEST(AllowedNetworks, BadEntriesAreSkipped) {
  AllowedNetworks list = parseAllowedNetworks(
      "{\"allowed\":[{\"name\":\"no id\"},{\"id\":\"\",\"name\":\"empty\"},{\"id\":7,\"name\":\"number\"},"
      "{\"id\":\"{a}\"},{\"id\":\"{b}\",\"name\":5},{\"id\":\"{c}\",\"name\":\"first\"},\"text\","
      "{\"id\":\"{c}\",\"name\":\"second\"}]}");
  // An entry without a non-empty string id is dropped, as is the bare "text". A missing or
  // non-string name only becomes empty, and for a repeated id the later name wins.
  EXPECT_EQ(list, (AllowedNetworks{{"{a}", ""}, {"{b}", ""}, {"{c}", "second"}}));
  // An object in place of the array, cut-off JSON and empty text each give an empty list instead
  // of an error.
  EXPECT_TRUE(parseAllowedNetworks("{\"allowed\":{\"id\":\"{a}\"}}").empty());
  EXPECT_TRUE(parseAllowedNetworks("{\"allowed\":[").empty());
  EXPECT_TRUE(parseAllowedNetworks("").empty());
}

TEST(AllowedNetworks, FileOverOneMebibyteIsIgnored) {
  const std::string content = "{\"allowed\":[" + entry("{a}", "A") + "]}";
  // Exactly 1048576 bytes is still read; one byte more is ignored.
  for (std::size_t size : {std::size_t{1048576}, std::size_t{1048577}}) {
    Fixture f;
    // A leftover entry shows that loading replaces the list and does not merge into it, even when
    // the file is ignored.
    f.list = {{"{stale}", "x"}};
    // Trailing spaces keep the JSON valid, so size is the only difference between the two rounds.
    std::string padded = content + std::string(size - content.size(), ' ');
    f.folder.write("networks.json", padded);
    f.load();
    if (size == 1048576) {
      EXPECT_EQ(f.list, (AllowedNetworks{{"{a}", "A"}}));
    } else {
      EXPECT_TRUE(f.list.empty());
    }
  }
}

TEST(AllowedNetworks, MissingFileGivesAnEmptyList) {
  Fixture f;
  f.list = {{"{stale}", "x"}};
  f.load();
  // A missing file clears what was in memory, just like an oversized one.
  EXPECT_TRUE(f.list.empty());
}

TEST(AllowedNetworks, FileIsRewrittenInIdOrder) {
  Fixture f;
  f.folder.write("networks.json", "{ \"allowed\" : [" + entry("{c}", "C") + ", " + entry("{a}", "A") + "] }");
  f.load();
  allowNetwork(f.list, f.stateLock, f.folder.path(), "{b}", "B", f.requestPass);
  // The file held {c} before {a}; after {b} is added, all three are written in id order and the
  // original spacing is gone.
  EXPECT_EQ(f.file(), "{\"allowed\":[" + entry("{a}", "A") + "," + entry("{b}", "B") + "," + entry("{c}", "C") + "]}");
  // The temporary file must not remain after a successful save.
  EXPECT_FALSE(std::filesystem::exists(f.folder / "networks.json.new"));
  EXPECT_EQ(f.passes, 1);
}

TEST(AllowedNetworks, AllowAndForgetChangeListFileAndAskForAPass) {
  Fixture f;
  allowNetwork(f.list, f.stateLock, f.folder.path(), "{n}", "Home", f.requestPass);
  EXPECT_EQ(allowedNetworkIds(f.list, f.stateLock), std::set<std::string>{"{n}"});
  EXPECT_EQ(f.file(), "{\"allowed\":[" + entry("{n}", "Home") + "]}");
  forgetNetwork(f.list, f.stateLock, f.folder.path(), "{n}", f.requestPass);
  EXPECT_TRUE(f.list.empty());
  EXPECT_EQ(f.file(), "{\"allowed\":[]}");
  // One pass for allowing and one for forgetting.
  EXPECT_EQ(f.passes, 2);

  allowNetwork(f.list, f.stateLock, f.folder.path(), "", "nameless", f.requestPass);
  forgetNetwork(f.list, f.stateLock, f.folder.path(), "", f.requestPass);
  EXPECT_TRUE(f.list.empty());
  // Still 2: an empty id changes nothing and asks for no pass.
  EXPECT_EQ(f.passes, 2);
}

TEST(AllowedNetworks, BlockedTemporaryFileWarnsAndKeepsTheChange) {
  Fixture f;
  // A folder under the temporary file's name makes opening it for writing fail, whatever the
  // user's rights.
  std::filesystem::create_directory(f.folder / "networks.json.new");
  testing::internal::CaptureStderr();
  allowNetwork(f.list, f.stateLock, f.folder.path(), "{n}", "Cafe", f.requestPass);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("localsend warning: networks.json could not be written"), std::string::npos) << log;
  EXPECT_EQ(f.list, (AllowedNetworks{{"{n}", "Cafe"}}));
  // The pass is requested although the save failed, because the list in memory did change.
  EXPECT_EQ(f.passes, 1);
  EXPECT_FALSE(std::filesystem::exists(f.folder / "networks.json"));
}

}  // namespace
}  // namespace localsend
