// One ferrolan-term per data folder: the lock file, its process id, and a file left
// behind by one that ended. (Two real programs meet in term_in_lab_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/instance_lock.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

std::string lockFileText(const testing_support::TempFolder& folder) {
  std::ifstream file(folder / InstanceLock::kFileName);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(InstanceLock, TheSecondTakerIsToldTheFirstOnesProcessUntilItLetsGo) {
  testing_support::TempFolder folder;
  std::string error;
  long holder = -1;
  InstanceLock first;
  ASSERT_EQ(first.take(folder.path().string(), &holder, &error), LockOutcome::taken) << error;
  EXPECT_EQ(lockFileText(folder), std::to_string(::getpid()) + "\n");

  // A lock of its own open file, as a second process would have.
  InstanceLock second;
  EXPECT_EQ(second.take(folder.path().string(), &holder, &error), LockOutcome::held);
  EXPECT_EQ(holder, ::getpid());

  first.release();
  EXPECT_EQ(second.take(folder.path().string(), &holder, &error), LockOutcome::taken) << error;
}

TEST(InstanceLock, AFileLeftBehindIsTakenOverAndAFolderThatIsNotThereFails) {
  testing_support::TempFolder folder;
  folder.write(InstanceLock::kFileName, "4194399\nleft by a process that ended long ago\n");
  std::string error;
  long holder = -1;
  InstanceLock lock;
  ASSERT_EQ(lock.take(folder.path().string(), &holder, &error), LockOutcome::taken) << error;
  EXPECT_EQ(lockFileText(folder), std::to_string(::getpid()) + "\n");

  InstanceLock nowhere;
  EXPECT_EQ(nowhere.take((folder / "missing").string(), &holder, &error), LockOutcome::failed);
  EXPECT_EQ(holder, 0);
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(InstanceLock, ALinkOrAFifoPlantedAtTheLocksNameIsRefusedAndLeftAsItIs) {
  testing_support::TempFolder folder;
  const std::filesystem::path elsewhere = folder.write("elsewhere/notes.txt", "not ours to change");
  std::filesystem::create_directory(folder / "link");
  std::filesystem::create_symlink(elsewhere, folder / "link" / InstanceLock::kFileName);
  std::filesystem::create_directory(folder / "fifo");
  ASSERT_EQ(::mkfifo((folder / "fifo" / InstanceLock::kFileName).c_str(), 0600), 0);
  for (const char* planted : {"link", "fifo"}) {
    std::string error;
    long holder = -1;
    InstanceLock lock;
    // The test's timeout guards against an open that waits for a FIFO's other end.
    EXPECT_EQ(lock.take((folder / planted).string(), &holder, &error), LockOutcome::failed) << planted;
    EXPECT_NE(error.find(InstanceLock::kFileName), std::string::npos) << planted << ": " << error;
  }
  EXPECT_EQ(testing_support::TempFolder::read(elsewhere), "not ours to change");
}

}  // namespace
}  // namespace ferrolan_term
