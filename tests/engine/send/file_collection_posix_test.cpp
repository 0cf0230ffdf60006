// Collecting files where the POSIX file system shows more than names and sizes: links,
// pipes, names that are not UTF-8, folders an unprivileged user cannot list, and the
// mounted network shares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/send/file_collection.h"
#include "engine/send/folder_walk.h"
#include "base/text.h"
#include "tests/engine/send/file_collection_fixture.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using testing_support::TempFolder;

// Of the four links only linked.bin yields an entry, with the 11 bytes of its target and not the
// length of the link. The two folder links are passed over, and the dangling one has no file
// behind it.
TEST(FileCollection, LinksMetInsideAFolderAreNotFollowedButLinkedFilesAreSentWithTheirSize) {
  TempFolder temp;
  temp.write("Trip/own.txt", "12345");
  temp.write("outside/target.bin", "0123456789A");
  temp.write("outside/photos/p.jpg", "pp");
  fs::create_symlink(temp / "outside/target.bin", temp / "Trip/linked.bin");
  fs::create_directory_symlink(temp / "outside/photos", temp / "Trip/photos");
  // Points back at the folder being walked: following it would lead into Trip again and again.
  fs::create_directory_symlink(temp / "Trip", temp / "Trip/loop");
  fs::create_symlink(temp / "outside/gone", temp / "Trip/dangling");

  EXPECT_EQ(collect({temp / "Trip"}), (Collected{{"Trip/linked.bin", 11}, {"Trip/own.txt", 5}}));
}

// The names start with the link's own name, "Album" or "note", not with the target's. Below Album
// the rule for links met inside a folder holds again: "skip" is left out, so r.jpg is listed once,
// through sub/deeper.
TEST(FileCollection, ChosenLinksAreTakenForWhatTheyPointAt) {
  TempFolder temp;
  temp.write("outside/photos/p.jpg", "pp");
  temp.write("outside/photos/sub/q.jpg", "qqq");
  temp.write("outside/photos/sub/deeper/r.jpg", "r");
  temp.write("outside/target.bin", "0123456789A");
  fs::create_directory_symlink(temp / "outside/photos/sub/deeper", temp / "outside/photos/skip");
  fs::create_directory_symlink(temp / "outside/photos", temp / "Album");
  fs::create_symlink(temp / "outside/target.bin", temp / "note");

  EXPECT_EQ(collect({temp / "Album", temp / "note"}),
            (Collected{{"Album/p.jpg", 2}, {"Album/sub/deeper/r.jpg", 1}, {"Album/sub/q.jpg", 3}, {"note", 11}}));
}

TEST(FileCollection, NothingToSendFromSpecialFilesOrUndecodableNames) {
  TempFolder temp;
  fs::create_directories(temp / "special");
  fs::create_directories(temp / "undecodable");
  ASSERT_EQ(mkfifo((temp / "special/pipe").c_str(), 0600), 0);
  // Resolves to something that exists but is no regular file, so following the link must not make
  // it sendable.
  fs::create_symlink(temp / "special/pipe", temp / "special/link-to-pipe");
  // The byte 0xFF occurs in no valid UTF-8 text, so this name cannot be decoded.
  std::ofstream(temp / "undecodable" / "name-\xff.bin") << "x";
  // Without this check a file system that refuses such names would leave the folder empty, and the
  // test would pass for the wrong reason.
  ASSERT_TRUE(fs::exists(temp / "undecodable" / "name-\xff.bin"));

  // A pipe would block the upload forever.
  expectNothingToSend({widePath(temp / "special"), widePath(temp / "special/pipe")});
  // No UTF-16 path could open it again for the upload.
  expectNothingToSend({widePath(temp / "undecodable")});
}

// Collects as an unprivileged user: root reads every folder whatever its mode. The
// answer is the sorted names, then each item left out as "-NAME (REASON);", or "error: "
// and the text. Empty when no such user.
std::string collectWithoutPrivileges(const std::vector<fs::path>& chosen,
                                     UnreadableFiles unreadable = UnreadableFiles::collected) {
  const auto run = [&] {
    std::vector<std::u16string> paths;
    for (const auto& path : chosen) paths.push_back(widePath(path));
    std::vector<OutgoingFile> files;
    std::string error;
    std::vector<SkippedItem> skipped;
    if (!collectFiles(paths, &files, &error, &skipped, unreadable)) return "error: " + error;
    std::string names;
    for (const auto& [name, size] : namesAndSizes(files)) names += name + ";";
    for (const SkippedItem& item : skipped) {
      names += "-" + fs::path(base::toUtf8(item.path)).filename().string() + " (" + item.reason + ");";
    }
    return names;
  };
  if (geteuid() != 0) return run();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string answer = run();
    const bool written = write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "";
}

// The unprivileged user must reach what lies inside the temporary folder.
void letOthersIn(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

TEST(FileCollection, FolderThatCannotBeListedCountsAsEmpty) {
  TempFolder temp;
  temp.write("Trip/open.txt", "o");
  temp.write("Trip/locked/secret.txt", "s");
  letOthersIn(temp.path());
  fs::permissions(temp / "Trip/locked", fs::perms::none);

  const std::string names = collectWithoutPrivileges({temp / "Trip"});
  if (names.empty()) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(names, "Trip/open.txt;-locked (a folder that cannot be listed);");
  EXPECT_EQ(collectWithoutPrivileges({temp / "Trip/locked"}), "error: no files (empty folders, or gone)");
}

// The command line leaves out what the upload could not read; the plug-in's send keeps
// such a file in and its upload ends the send.
TEST(FileCollection, AFileThatCannotBeReadIsLeftOutOnlyWhenAsked) {
  TempFolder temp;
  temp.write("Trip/open.txt", "o");
  temp.write("Trip/private.txt", "p");
  letOthersIn(temp.path());
  fs::permissions(temp / "Trip", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(temp / "Trip/open.txt", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(temp / "Trip/private.txt", fs::perms::owner_read);

  const std::string collected = collectWithoutPrivileges({temp / "Trip"});
  if (collected.empty()) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(collected, "Trip/open.txt;Trip/private.txt;");
  EXPECT_EQ(collectWithoutPrivileges({temp / "Trip"}, UnreadableFiles::leftOut),
            "Trip/open.txt;-private.txt (cannot be read);");
  EXPECT_EQ(collectWithoutPrivileges({temp / "Trip/private.txt"}, UnreadableFiles::leftOut),
            "error: no files (empty folders, or gone)");
}

// The file system types that statfs reports as reached over the network.
TEST(FolderWalk, MountedSharesAreNetworkPaths) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, mountPoint, type, rest;
  // Takes three words and then the rest of the line, so that the next round starts on a new mount.
  while (mounts >> device >> mountPoint >> type && std::getline(mounts, rest)) {
    const bool network = type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "fuse" ||
                         type.starts_with("fuse.");
    // Mount points this user cannot reach are passed over, as are those with a space, which the
    // list writes as an escape. The first usable share settles the test.
    if (network && access(mountPoint.c_str(), F_OK) == 0) {
      EXPECT_TRUE(isNetworkPath(base::toWide(mountPoint))) << type << " " << mountPoint;
      return;
    }
  }
  GTEST_SKIP() << "no NFS, SMB or FUSE file system is mounted here";
}

}  // namespace
}  // namespace localsend
