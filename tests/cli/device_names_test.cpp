// The cache of device names for the shell completions: what a hostile name becomes,
// the bound and order of the list, and the file replaced whole.
#include <gtest/gtest.h>

#include "cli/device_names.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_cli {
namespace {

TEST(DeviceNames, NamesAreCleanedOfWhatCouldBreakALineOrATerminalOrPoseAsAnother) {
  const struct {
    std::string given, kept;
  } cases[] = {
      {"My Phone", "My Phone"},
      {"  padded\t", "padded"},
      {"two\nlines", "two lines"},
      {"cr\rand\x1b[31mescape", "cr and [31mescape"},
      {"del\x7f"
       "c1\xc2\x85"
       "end",
       "del c1 end"},
      // Marks that would hide or turn text around show as "_", as in discover's table.
      {"Legit\u200bpeer\u202etxt\u2028", "Legit_peer_txt_"},
      {"bad\xff"
       "utf8",
       "bad\xef\xbf\xbdutf8"},
      {"\n\t\x01", ""},
      // Kept as they are: the completions treat every name as plain text.
      {"$(touch /tmp/x)", "$(touch /tmp/x)"},
      {"a;b 'q' \"d\" `c` \\", "a;b 'q' \"d\" `c` \\"},
      {"小米手机", "小米手机"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanDeviceName(c.given), c.kept) << c.given;

  // Cut to the bound, never inside a character.
  std::string longName;
  while (longName.size() < 2 * kMostDeviceNameBytes) longName += "é";
  const std::string cut = cleanDeviceName(longName);
  EXPECT_LE(cut.size(), kMostDeviceNameBytes);
  EXPECT_GE(cut.size(), kMostDeviceNameBytes - 1);
  EXPECT_EQ(cut.find_first_not_of("é"), std::string::npos);
  EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(DeviceNames, TheSeenComeFirstWithoutRepeatsAndTheListIsBounded) {
  EXPECT_EQ(mergeDeviceNames({"b", "new", "b\n", ""}, {"a", "b", "c"}),
            (std::vector<std::string>{"b", "new", "a", "c"}));
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("device " + std::to_string(i));
  const std::vector<std::string> merged = mergeDeviceNames({"latest"}, many);
  ASSERT_EQ(merged.size(), kMostKeptDeviceNames);
  EXPECT_EQ(merged.front(), "latest");
  EXPECT_EQ(merged.back(), "device " + std::to_string(kMostKeptDeviceNames - 2));
}

TEST(DeviceNames, TheFileIsMadeInItsFolderAndReplacedWhole) {
  testing_support::TempFolder folder;
  const std::filesystem::path file = folder / "cache" / "ferrolan" / "device-names";
  ASSERT_TRUE(rememberDeviceNames(file, {"Phone", "Desk\nTop"}));
  EXPECT_EQ(testing_support::TempFolder::read(file), "Phone\nDesk Top\n");
  ASSERT_TRUE(rememberDeviceNames(file, {"Tablet", "Phone"}));
  EXPECT_EQ(testing_support::TempFolder::read(file), "Tablet\nPhone\nDesk Top\n");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));

  // A file edited by hand or by someone else is read through the same cleaning.
  folder.write("cache/ferrolan/device-names", "one\r\n\x1b]0;title\x07\n\none\n");
  ASSERT_TRUE(rememberDeviceNames(file, {}));
  EXPECT_EQ(testing_support::TempFolder::read(file), "one\n]0;title\n");

  // Where no folder can be made nothing is written, and nothing throws.
  folder.write("blocked", "a file");
  EXPECT_FALSE(rememberDeviceNames(folder / "blocked" / "ferrolan" / "device-names", {"x"}));
}

TEST(DeviceNames, EachNameSeenIsTakenOnceAndAFloodOfNamesStaysBounded) {
  SeenDeviceNames seen;
  seen.add("a");
  seen.add("b");
  seen.add("a\n");
  seen.add("\x1b\t");
  EXPECT_EQ(seen.take(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(seen.take().empty());

  // A peer announcing itself under a new name many times between two takes.
  for (int i = 0; i < 10000; ++i) seen.add("flood " + std::to_string(i));
  const std::vector<std::string> taken = seen.take();
  ASSERT_EQ(taken.size(), kMostKeptDeviceNames);
  EXPECT_EQ(taken.front(), "flood 0");
}

TEST(DeviceNames, TheSameListIsNotWrittenAgain) {
  testing_support::TempFolder folder;
  const std::filesystem::path file = folder / "device-names";
  ASSERT_TRUE(rememberDeviceNames(file, {"Phone", "Tablet"}));
  // A second name for the same file: a replacing write leaves it behind with the old text.
  std::error_code failed;
  std::filesystem::create_hard_link(file, folder / "same file", failed);
  if (failed || std::filesystem::hard_link_count(file) != 2) GTEST_SKIP() << "no hard links counted here";
  ASSERT_TRUE(rememberDeviceNames(file, {"Phone"}));
  EXPECT_EQ(std::filesystem::hard_link_count(file), 2u);
  ASSERT_TRUE(rememberDeviceNames(file, {"Tablet"}));
  EXPECT_EQ(std::filesystem::hard_link_count(file), 1u);
  EXPECT_EQ(testing_support::TempFolder::read(file), "Tablet\nPhone\n");
}

}  // namespace
}  // namespace ferrolan_cli
