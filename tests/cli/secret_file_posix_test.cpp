// "receive --pin-file": the PIN is the first line of a real file, which must be private
// to its owner.
#include "cli/secret_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ferrolan_cli {
namespace {

namespace fs = std::filesystem;

TEST(SecretFile, TheFirstLineOfAPrivateFileIsThePin) {
  testing_support::TempFolder folder;
  struct Case {
    const char* what;
    std::string text;
    fs::perms mode;
    std::optional<std::string> expected;
    std::string error;  // a part of the error when none is read
  };
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  const std::vector<Case> cases = {
      {"one line", "4711\n", owner, "4711", ""},
      {"spaces trimmed, later lines left", "  12 34 \r\nnot this\n", fs::perms::owner_read, "12 34", ""},
      {"no line feed", "9999", owner, "9999", ""},
      {"readable by the group", "4711\n", owner | fs::perms::group_read, std::nullopt,
       "others may read it (mode 0640); make it private with \"chmod 600 "},
      {"readable by all", "4711\n", owner | fs::perms::others_read, std::nullopt, "(mode 0604)"},
      {"an empty first line", "\n4711\n", owner, std::nullopt, "holds no PIN on its first line"},
      {"empty", "", owner, std::nullopt, "holds no PIN"},
      {"too large to be a PIN file", std::string(5000, '1'), owner, std::nullopt, "cannot be read"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const fs::path file = folder.write("pin" + std::to_string(number++), c.text);
    fs::permissions(file, c.mode);
    std::string error;
    EXPECT_EQ(readSecretLine(file.string(), "--pin-file", &error), c.expected) << c.what;
    if (!c.expected) {
      EXPECT_EQ(error.rfind("--pin-file " + file.string(), 0), 0u) << c.what << ": " << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
  std::string error;
  EXPECT_FALSE(readSecretLine((folder / "missing").string(), "--pin-file", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(SecretFile, ALinkIsJudgedByItsTargetAndAFifoDoesNotHoldTheReceiverUp) {
  testing_support::TempFolder folder;
  const fs::path open = folder.write("open-pin", "4711\n");
  fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::create_symlink(open, folder / "link-to-open-pin");
  std::string error;
  EXPECT_FALSE(readSecretLine((folder / "link-to-open-pin").string(), "--pin-file", &error));
  EXPECT_NE(error.find("(mode 0604)"), std::string::npos) << error;

  const fs::path fifo = folder / "fifo-pin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(readSecretLine(fifo.string(), "--pin-file", &error));
  EXPECT_NE(error.find("cannot be read (a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace ferrolan_cli
