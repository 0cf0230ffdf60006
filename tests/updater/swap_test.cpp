// The file-system half of an update: moves that never replace, trees removed without
// following links, the stage's entries, and the swap with its rollback.
#include <errno.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/updater/updater_fixture.h"
#include "updater/files.h"
#include "updater/folder_processes.h"
#include "updater/swap.h"

namespace ostrival {
namespace {

using updater_testing::snapshot;
using Entries = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Gathers the lines a call logs, in order, so that a test can compare the whole log and notice an
// extra or missing line.
struct LogCapture {
  std::vector<std::string> lines;
  // The returned function holds a pointer to this object, so the capture must stay alive and in
  // place for as long as the function may be called.
  LogFunction function() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(MoveWithRetry, MovesAWholeFolder) {
  testing_support::TempFolder temp;
  temp.write("from/inner/file.txt", "content");
  LogCapture log;
  EXPECT_TRUE(moveWithRetry((temp / "from").string(), (temp / "to").string(), log.function()));
  EXPECT_EQ(snapshot(temp.path()),
            (Entries{{"to", "<folder>"}, {"to/inner", "<folder>"}, {"to/inner/file.txt", "content"}}));
  EXPECT_TRUE(log.lines.empty());
}

TEST(MoveWithRetry, NeverReplacesAnExistingTargetAndStopsAtOnce) {
  struct Case {
    const char* what;
    bool targetExists;
    bool sourceExists;
    int error;
  };
  // In the second case both names are absent, so ENOENT can only come from the source.
  const Case cases[] = {{"target exists", true, true, EEXIST}, {"source missing", false, false, ENOENT}};
  for (const Case& test : cases) {
    testing_support::TempFolder temp;
    if (test.sourceExists) temp.write("from.txt", "new");
    if (test.targetExists) temp.write("to.txt", "old");
    auto before = snapshot(temp.path());
    std::string from = (temp / "from.txt").string(), to = (temp / "to.txt").string();
    LogCapture log;
    // Cleared for each case, so that the value checked below was set by this move and is not left
    // over from the case before.
    errno = 0;
    EXPECT_FALSE(moveWithRetry(from, to, log.function())) << test.what;
    // Read straight after the call, before anything else can change it. The move has already
    // logged its failure by then, so errno must still hold the move's error once the log function
    // has run.
    EXPECT_EQ(errno, test.error) << test.what;
    // One line for one failure; a second line here would mean that the failure was reported again.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"move failed (" + std::to_string(test.error) + "): " + from + " -> " + to}))
        << test.what;
    EXPECT_EQ(snapshot(temp.path()), before) << test.what;
  }
}

// A folder that is a mount point cannot be renamed while mounted (EBUSY): the move is
// retried until it is unmounted. Runs in a mount namespace of its own, so needs root.
TEST(MoveWithRetry, RetriesABusyEntryUntilItIsFree) {
  testing_support::TempFolder temp;
  fs::create_directories(temp / "busy");
  std::string from = (temp / "busy").string(), to = (temp / "moved").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new mount namespace can still share mount events with its parent. Making everything under
    // "/" private first keeps the tmpfs out of the rest of the system. Exit code 77 tells the
    // parent that this setup was refused, which is a skip and not a failure. The child leaves
    // through _exit so that the forked copy runs neither destructors nor the rest of the test
    // program.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", from.c_str(), "tmpfs", 0, nullptr) != 0)
      _exit(77);
    // The second fork inherits the mount namespace, so its umount frees the very mount that the
    // mover is waiting on.
    pid_t unmounter = fork();
    if (unmounter == 0) {
      usleep(300000);
      _exit(umount(from.c_str()) == 0 ? 0 : 1);
    }
    int busyError = 0;
    // A single attempt first, to show that the entry really is busy. Without it, a move that
    // succeeded only because the mount was already gone would pass as a retry. The 300 ms before
    // the umount leave time for this attempt.
    MoveFailure first = moveEntry(from, to, &busyError);
    bool moved = first == MoveFailure::retry && busyError == EBUSY && moveWithRetry(from, to, nullptr);
    int status = 0;
    // Waited for even when the move failed, so the helper is reaped and its umount result counts
    // towards the exit code.
    waitpid(unmounter, &status, 0);
    _exit(moved && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "needs root to mount a tmpfs in a mount namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Only mounts are private to the child; the rename itself happened in the shared file system, so
  // the parent sees it.
  EXPECT_TRUE(fs::is_directory(to));
  EXPECT_FALSE(fs::exists(from));
}

TEST(RemoveTree, RemovesReadOnlyAndHiddenEntriesAndLinksWithoutFollowingThem) {
  testing_support::TempFolder temp;
  temp.write("outside/precious.txt", "keep me");
  temp.write("tree/readonly.txt", "r");
  temp.write("tree/.hidden", "h");
  temp.write("tree/locked/inner.txt", "i");
  fs::create_symlink(temp / "outside", temp / "tree" / "link-to-outside");
  fs::create_symlink(temp / "outside" / "precious.txt", temp / "tree" / "locked" / "file-link");
  fs::create_symlink(temp / "nowhere", temp / "tree" / "dangling");
  fs::permissions(temp / "tree" / "readonly.txt", fs::perms::owner_read);
  // Set last, since nothing could be created in the folder afterwards. Without write permission on
  // "locked", a user other than root cannot unlink what is inside, so removal has to restore that
  // permission first. The read-only file is different: on Linux, deleting it depends on its
  // folder's permissions.
  fs::permissions(temp / "tree" / "locked", fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_TRUE(removeTree((temp / "tree").string()));

  EXPECT_EQ(snapshot(temp.path()), (Entries{{"outside", "<folder>"}, {"outside/precious.txt", "keep me"}}));
}

TEST(RemoveTree, ALinkGivenItselfIsRemovedAsALink) {
  testing_support::TempFolder temp;
  temp.write("target/file.txt", "keep me");
  fs::create_directory_symlink(temp / "target", temp / "link");
  EXPECT_TRUE(removeTree((temp / "link").string()));
  EXPECT_EQ(snapshot(temp.path()), (Entries{{"target", "<folder>"}, {"target/file.txt", "keep me"}}));
}

TEST(RemoveTree, NothingThereIsAlreadyRemoved) {
  testing_support::TempFolder temp;
  EXPECT_TRUE(removeTree((temp / "missing").string()));
  EXPECT_TRUE(removeTree((temp / "missing" / "deeper").string()));
}

TEST(ListStageEntries, LeavesOutDataInAnyCaseAndSortsByUtf16Units) {
  testing_support::TempFolder temp;
  // U+FF21 sorts after U+1F600 in UTF-16 (a surrogate pair) but before it in UTF-8.
  for (const char* name : {"b", "DATA", "a", "Data", "data2", "B", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80"})
    temp.write(std::string("stage/") + name, "x");
  // The other spellings of "data" are files; this one is a folder, and both kinds must be left
  // out.
  fs::create_directory(temp / "stage" / "dAtA");

  // U+1F600 begins with the unit D83D, which is below FF21, so it comes first; by UTF-8 bytes, EF
  // would come before F0. "B" (42) precedes "a" (61) because case is not folded for sorting, and
  // "data2" stays because only the whole name counts.
  EXPECT_EQ(listStageEntries((temp / "stage").string()),
            (std::vector<std::string>{"B", "a", "b", "data2", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
  EXPECT_TRUE(listStageEntries((temp / "missing").string()).empty());
}

TEST(IsInsideFolder, NeedsAProperPathBelowTheFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // "/opt/rendalo-old" shares the folder's text as a prefix, so the match must end at a separator.
  // The folder itself is not inside itself, even with a trailing slash, and case matters.
  const Case cases[] = {
      {"/opt/rendalo/Rendalo", "/opt/rendalo", true},
      {"/opt/rendalo/plugins/x/run", "/opt/rendalo", true},
      {"/opt/rendalo", "/opt/rendalo", false},
      {"/opt/rendalo/", "/opt/rendalo", false},
      {"/opt/rendalo-old/Rendalo", "/opt/rendalo", false},
      {"/opt/Rendalo/Rendalo", "/opt/rendalo", false},
      {"/opt/x", "/opt/rendalo", false},
  };
  for (const Case& test : cases)
    EXPECT_EQ(isInsideFolder(test.path, test.folder), test.inside) << test.path << " in " << test.folder;
}

// Creates the program folder and the stage but not the backup folder, which swapIn has to make
// itself. swapIn fills moved, and rollBack reads it to know what to undo.
class Swap : public ::testing::Test {
 protected:
  Swap() {
    paths.app = (temp / "app").string();
    paths.stage = (temp / "stage").string();
    paths.backup = (temp / "backup").string();
    fs::create_directories(paths.app);
    fs::create_directories(paths.stage);
  }
  testing_support::TempFolder temp;
  UpdatePaths paths;
  MovedEntries moved;
  LogCapture log;
};

TEST_F(Swap, MovesNewEntriesInAndReplacedOnesToTheBackup) {
  temp.write("app/a.txt", "old a");
  temp.write("app/data/keep", "data");
  temp.write("app/untouched.txt", "u");
  temp.write("stage/a.txt", "new a");
  temp.write("stage/b/inner", "new b");
  temp.write("stage/Data/x", "staged data");

  EXPECT_TRUE(swapIn(paths, moved, log.function()));

  // Only "a.txt" had an old version to save; "b" is new, so it appears in swappedIn alone. The
  // staged "Data" is in neither list and stays in the stage.
  EXPECT_EQ(moved.backedUp, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(moved.swappedIn, (std::vector<std::string>{"a.txt", "b"}));
  EXPECT_EQ(snapshot(temp / "app"), (Entries{{"a.txt", "new a"},
                                             {"b", "<folder>"},
                                             {"b/inner", "new b"},
                                             {"data", "<folder>"},
                                             {"data/keep", "data"},
                                             {"untouched.txt", "u"}}));
  EXPECT_EQ(snapshot(temp / "backup"), (Entries{{"a.txt", "old a"}}));
  EXPECT_EQ(snapshot(temp / "stage"), (Entries{{"Data", "<folder>"}, {"Data/x", "staged data"}}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"swapped in 2 entries, backed up 1"}));
}

TEST_F(Swap, StageWithOnlyDataSwapsNothing) {
  temp.write("stage/DATA/x", "x");
  EXPECT_TRUE(swapIn(paths, moved, log.function()));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"swapped in 0 entries, backed up 0"}));
  // The backup folder is made before it is known whether anything needs it.
  EXPECT_TRUE(fs::is_directory(paths.backup));
}

TEST_F(Swap, BackupFolderThatCannotBeMadeMovesNothing) {
  // Two parent levels are missing, so creating just the last folder fails.
  paths.backup = (temp / "no" / "such" / "backup").string();
  temp.write("stage/a.txt", "new");
  EXPECT_FALSE(swapIn(paths, moved, log.function()));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"cannot create the backup folder " + paths.backup}));
  EXPECT_EQ(snapshot(temp / "stage"), (Entries{{"a.txt", "new"}}));
}

TEST_F(Swap, FailureOnTheThirdOfFiveUndoesTheEarlierMoves) {
  for (const char* name : {"1", "3", "4"}) temp.write(std::string("app/") + name, std::string("old ") + name);
  for (const char* name : {"1", "2", "3", "4", "5"})
    temp.write(std::string("stage/") + name, std::string("new ") + name);
  // The third entry's backup target is taken, so backing it up fails.
  temp.write("backup/3", "stale");
  auto appBefore = snapshot(temp / "app");
  auto stageBefore = snapshot(temp / "stage");
  bool rolledBack = false;

  // "1" is backed up and replaced, "2" has no old version and just moves in, then "3" fails at its
  // backup. "4" and "5" are never reached, and the two finished entries are undone.
  EXPECT_FALSE(swapIn(paths, moved, log.function(), &rolledBack));

  EXPECT_TRUE(rolledBack);
  // The lists still name what had been moved before the failure; the rollback does not empty them.
  EXPECT_EQ(moved.backedUp, (std::vector<std::string>{"1"}));
  EXPECT_EQ(moved.swappedIn, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(snapshot(temp / "app"), appBefore);
  EXPECT_EQ(snapshot(temp / "stage"), stageBefore);
  // The stale file was there before the swap, so the rollback leaves it alone and the backup
  // folder stays with it.
  EXPECT_EQ(snapshot(temp / "backup"), (Entries{{"3", "stale"}}));
  // 17 is EEXIST on Linux.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"move failed (17): " + paths.app + "/3 -> " + paths.backup + "/3",
                                                 "rolled back"}));
}

TEST_F(Swap, RollbackTriesEveryMoveAndSaysWhenOneFailed) {
  temp.write("app/a", "old a");
  temp.write("app/b", "old b");
  temp.write("stage/a", "new a");
  temp.write("stage/b", "new b");
  ASSERT_TRUE(swapIn(paths, moved, log.function()));
  // Something took the place of "a" in the stage, so "a" cannot go back there.
  temp.write("stage/a", "intruder");
  // Drops the line of the successful swap, leaving only what the rollback logs.
  log.lines.clear();

  bool rolledBack = false;
  EXPECT_FALSE(rolledBack = rollBack(paths, moved, log.function()));

  // "b" is fully restored although "a" failed. The new "a" cannot leave the program folder, so it
  // blocks the old one, which stays in the backup: both versions survive.
  EXPECT_EQ(snapshot(temp / "app"), (Entries{{"a", "new a"}, {"b", "old b"}}));
  EXPECT_EQ(snapshot(temp / "backup"), (Entries{{"a", "old a"}}));
  // One blocked entry gives two failures, since its return from the backup is tried even after its
  // move to the stage failed.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"move failed (17): " + paths.app + "/a -> " + paths.stage + "/a",
                                                 "move failed (17): " + paths.backup + "/a -> " + paths.app + "/a",
                                                 "rollback incomplete"}));
}

}  // namespace
}  // namespace ostrival
