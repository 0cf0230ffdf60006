// Starting the engine inside the real ferrolan program, with no usable network: the data
// folder, the start log lines, a start that fails, and the sweep of partial files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/receive/store_file_system.h"
#include "base/text.h"
#include "tests/plugin/ferrolan_runner.h"
#include "tests/support/temp_folder.h"

namespace plugin_testing {
namespace {

namespace fs = std::filesystem;
using base::Json;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

class EngineStart : public testing::Test {
 protected:
  // Nothing here may reach a network; the key store lives in the test's folder.
  std::unique_ptr<ScriptedHost> startProgram(const std::string& program = kFerrolan) {
    ProgramOptions options;
    options.environment = {"FERROLAN_INTERFACES=", "XDG_DATA_HOME=" + (scratch / "share").string(),
                           "HOME=" + scratch.path().string()};
    auto host = std::make_unique<ScriptedHost>(program, options);
    EXPECT_TRUE(host->started()) << host->startError() << " (build the target ferrolan)";
    return host;
  }

  Json settingsWithFolder() { return Json::makeObject({{"folder", (scratch / "inbox").string()}}); }

  testing_support::TempFolder scratch;
};

TEST_F(EngineStart, StartsOnceKeepsTheIdentityAndEndsOnShutdown) {
  const fs::path data = scratch / "data";
  for (const char* identity : {"new", "kept"}) {
    auto host = startProgram();
    ASSERT_TRUE(host->writeLine(initializeLine(settingsWithFolder(), data.string())));
    ASSERT_TRUE(waitForAnswer(*host, 1).has_value());
    EXPECT_TRUE(host->waitForStandardError(std::string("localsend info: started: identity ") + identity +
                                           ", TLS 1.2 and 1.3\n"))
        << host->standardError();
    // A second "initialize" is answered and starts nothing.
    ASSERT_TRUE(host->writeLine(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})"));
    EXPECT_TRUE(waitForAnswer(*host, 2).has_value());
    ASSERT_TRUE(host->writeLine(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})"));
    EXPECT_TRUE(waitForAnswer(*host, 3).has_value());
    EXPECT_EQ(host->waitExit(), 0);
    std::string log = host->finalStandardError();
    EXPECT_EQ(log.find("started: "), log.rfind("started: ")) << log;
    // Without a usable network nothing listens, so no "receiving on" line is written.
    EXPECT_EQ(log.find("receiving on"), std::string::npos) << log;
  }
  EXPECT_TRUE(fs::exists(data / "identity.der"));
  EXPECT_TRUE(fs::exists(data / "identity.key"));
}

TEST_F(EngineStart, AKeyStoreThatIsNotPrivateKeepsTheEngineStoppedButThePlugInAnswers) {
  const fs::path keys = scratch / "share" / "rendalo" / "keys";
  fs::create_directories(keys);
  ASSERT_EQ(::chmod(keys.c_str(), 0755), 0);
  auto host = startProgram();
  ASSERT_TRUE(host->writeLine(initializeLine(settingsWithFolder(), (scratch / "data").string())));
  ASSERT_TRUE(waitForAnswer(*host, 1).has_value());
  EXPECT_TRUE(host->waitForStandardError("localsend warning: not started: ")) << host->standardError();
  ASSERT_TRUE(host->writeLine(queryLine(2, "")));
  EXPECT_TRUE(waitForAnswer(*host, 2).has_value());
  host->closeInput();
  EXPECT_EQ(host->waitExit(), 0);
  EXPECT_EQ(host->finalStandardError().find("started: identity"), std::string::npos);
}

TEST_F(EngineStart, WithoutADataDirTheProgramsOwnFolderHoldsTheIdentity) {
  const fs::path copy = scratch / "program" / "ferrolan";
  fs::create_directories(copy.parent_path());
  fs::copy_file(kFerrolan, copy);
  auto host = startProgram(copy.string());
  ASSERT_TRUE(host->writeLine(initializeLine(settingsWithFolder(), "")));
  ASSERT_TRUE(waitForAnswer(*host, 1).has_value());
  EXPECT_TRUE(host->waitForStandardError("started: identity new")) << host->standardError();
  host->closeInput();
  EXPECT_EQ(host->waitExit(), 0);
  EXPECT_TRUE(fs::exists(copy.parent_path() / "identity.der"));
}

TEST_F(EngineStart, PartialFilesOfAnEarlierRunAreSweptAtStart) {
  // Left as the receiver leaves a partial file when the program ends during an upload:
  // made new in the receive folder and marked as a partial file.
  const fs::path partial = scratch / "inbox" / ".photo.jpg.rdpart";
  fs::create_directories(partial.parent_path());
  int error = 0;
  auto inbox = localsend::openFolderBelow(base::toWide(partial.parent_path().string()), u"", &error);
  ASSERT_TRUE(inbox) << error;
  auto made = localsend::createNewFile(*inbox, base::toWide(partial.filename().string()), &error);
  ASSERT_TRUE(made) << error;
  if (int marked = localsend::markPartial(*made); marked != 0) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes (" << marked << ")";
  }
  made.reset();
  // Named like a partial file but not marked as one: a file of the user's, kept.
  const fs::path unmarked = scratch.write("inbox/.photo.jpg.1.rdpart", "the user's own");
  const fs::path kept = scratch.write("inbox/photo-final.jpg", "a whole photo");
  auto host = startProgram();
  ASSERT_TRUE(host->writeLine(initializeLine(settingsWithFolder(), (scratch / "data").string())));
  ASSERT_TRUE(waitForAnswer(*host, 1).has_value());
  EXPECT_TRUE(host->waitForStandardError("localsend info: 1 partial file(s) left by an earlier run deleted\n"))
      << host->standardError();
  host->closeInput();
  EXPECT_EQ(host->waitExit(), 0);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(unmarked));
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace plugin_testing
