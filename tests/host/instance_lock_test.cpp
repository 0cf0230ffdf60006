// One ferrolan-term per data folder: the lock file, its process id, and a file left
// behind by one that ended. (Two real programs meet in term_in_lab_test.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
}  // namespace ferrolan_term
