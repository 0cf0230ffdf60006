#include "engine/send/file_collection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/send/folder_walk.h"
#include "sdk/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

std::u16string wide(const fs::path& path) { return rendalo::toWide(path.string()); }

// (fileName, size) in name order: the system lists folder entries in no fixed order.
using Collected = std::vector<std::pair<std::string, std::uint64_t>>;

Collected namesAndSizes(const std::vector<OutgoingFile>& files) {
  Collected collected;
  for (const auto& file : files) collected.emplace_back(file.fileName, file.size);
  std::sort(collected.begin(), collected.end());
  return collected;
}

Collected collect(const std::vector<fs::path>& chosen) {
  std::vector<std::u16string> paths;
  for (const auto& path : chosen) paths.push_back(wide(path));
  std::vector<OutgoingFile> files;
  std::string error;
  EXPECT_TRUE(collectFiles(paths, &files, &error)) << error;
  return namesAndSizes(files);
}

void makeEmptyFiles(const fs::path& folder, int first, int count) {
  fs::create_directories(folder);
  for (int i = first; i < first + count; ++i)
    std::ofstream(folder / ("f" + std::to_string(i)));
}

TEST(FileCollection, FolderGivesNamesFromTheChosenFolderDownAndAFileOnlyItsOwnName) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  temp.write("Trip/day2/b.jpg", "bbbbb");
  temp.write("Trip/.hidden", "h");
  temp.write("elsewhere/notes.txt", "1234567");

  const Collected expected = {
      {"Trip/.hidden", 1}, {"Trip/a.jpg", 3}, {"Trip/day2/b.jpg", 5}, {"notes.txt", 7}};
  EXPECT_EQ(collect({temp / "Trip", temp / "elsewhere/notes.txt"}), expected);
  // A trailing separator does not change the chosen folder's name.
  EXPECT_EQ(collect({temp.path().string() + "/Trip/", temp / "elsewhere/notes.txt"}), expected);

  std::vector<OutgoingFile> files;
  std::string error;
  ASSERT_TRUE(collectFiles({wide(temp / "Trip/day2")}, &files, &error));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], (OutgoingFile{wide(temp / "Trip/day2/b.jpg"), "day2/b.jpg", 5}));
}

TEST(FileCollection, LinksMetInsideAFolderAreNotFollowedButLinkedFilesAreSentWithTheirSize) {
  TempFolder temp;
  temp.write("Trip/own.txt", "12345");
  temp.write("outside/target.bin", "0123456789A");
  temp.write("outside/photos/p.jpg", "pp");
  fs::create_symlink(temp / "outside/target.bin", temp / "Trip/linked.bin");
  fs::create_directory_symlink(temp / "outside/photos", temp / "Trip/photos");
  fs::create_directory_symlink(temp / "Trip", temp / "Trip/loop");
  fs::create_symlink(temp / "outside/gone", temp / "Trip/dangling");

  EXPECT_EQ(collect({temp / "Trip"}), (Collected{{"Trip/linked.bin", 11}, {"Trip/own.txt", 5}}));
}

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
            (Collected{{"Album/p.jpg", 2},
                       {"Album/sub/deeper/r.jpg", 1},
                       {"Album/sub/q.jpg", 3},
                       {"note", 11}}));
}

TEST(FileCollection, TakesExactlyTenThousandFilesAndRefusesOneMore) {
  TempFolder temp;
  makeEmptyFiles(temp / "many/a", 0, 6000);
  makeEmptyFiles(temp / "many/b", 6000, 3999);
  temp.write("single", "");
  const std::vector<std::u16string> paths = {wide(temp / "many"), wide(temp / "single")};

  std::vector<OutgoingFile> files;
  std::string error;
  ASSERT_TRUE(collectFiles(paths, &files, &error)) << error;
  EXPECT_EQ(files.size(), 10000u);

  temp.write("many/b/one-more", "");
  EXPECT_FALSE(collectFiles(paths, &files, &error));
  EXPECT_EQ(error, "more than 10,000 files");
  EXPECT_TRUE(files.empty());
  // The limit holds for the files of a single chosen folder as well.
  ASSERT_TRUE(collectFiles({wide(temp / "many")}, &files, &error)) << error;
  EXPECT_EQ(files.size(), 10000u);
  temp.write("many/a/and-another", "");
  EXPECT_FALSE(collectFiles({wide(temp / "many")}, &files, &error));
  EXPECT_EQ(error, "more than 10,000 files");
}

TEST(FileCollection, NothingToSendFromEmptyFoldersGonePathsOrSpecialFiles) {
  TempFolder temp;
  fs::create_directories(temp / "empty");
  fs::create_directories(temp / "hollow/a/b");
  fs::create_directories(temp / "hollow/c");
  fs::create_directories(temp / "special");
  fs::create_directories(temp / "undecodable");
  ASSERT_EQ(mkfifo((temp / "special/pipe").c_str(), 0600), 0);
  fs::create_symlink(temp / "special/pipe", temp / "special/link-to-pipe");
  std::ofstream(temp / "undecodable" / "name-\xff.bin") << "x";
  ASSERT_TRUE(fs::exists(temp / "undecodable" / "name-\xff.bin"));

  struct Case {
    const char* what;
    std::vector<std::u16string> paths;
  };
  const Case cases[] = {
      {"nothing chosen", {}},
      {"an empty folder", {wide(temp / "empty")}},
      {"folders holding only folders", {wide(temp / "hollow"), wide(temp / "empty")}},
      {"paths that are gone", {wide(temp / "gone"), wide(temp / "gone/too")}},
      // A pipe would block the upload forever.
      {"a pipe and a link to it", {wide(temp / "special"), wide(temp / "special/pipe")}},
      // No UTF-16 path could open it again for the upload.
      {"a name that is not UTF-8", {wide(temp / "undecodable")}},
  };
  for (const auto& c : cases) {
    std::vector<OutgoingFile> files;
    std::string error;
    EXPECT_FALSE(collectFiles(c.paths, &files, &error)) << c.what;
    EXPECT_EQ(error, "no files (empty folders, or gone)") << c.what;
    EXPECT_TRUE(files.empty()) << c.what;
  }
}

// Collects as an unprivileged user: root reads every folder whatever its mode. The
// answer is the sorted names, or "error: " and the text. Empty when no such user.
std::string collectWithoutPrivileges(const std::vector<fs::path>& chosen) {
  const auto run = [&] {
    std::vector<std::u16string> paths;
    for (const auto& path : chosen) paths.push_back(wide(path));
    std::vector<OutgoingFile> files;
    std::string error;
    if (!collectFiles(paths, &files, &error)) return "error: " + error;
    std::string names;
    for (const auto& [name, size] : namesAndSizes(files)) names += name + ";";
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
    const bool written =
        write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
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

TEST(FileCollection, FolderThatCannotBeListedCountsAsEmpty) {
  TempFolder temp;
  temp.write("Trip/open.txt", "o");
  temp.write("Trip/locked/secret.txt", "s");
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::permissions(temp / "Trip/locked", fs::perms::none);

  const std::string names = collectWithoutPrivileges({temp / "Trip"});
  if (names.empty()) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(names, "Trip/open.txt;");
  EXPECT_EQ(collectWithoutPrivileges({temp / "Trip/locked"}),
            "error: no files (empty folders, or gone)");
}

TEST(FileCollection, FoldersMoreThan32LevelsBelowTheChosenOneAreSkipped) {
  TempFolder temp;
  fs::path folder = temp / "deep";
  std::string name = "deep";
  Collected expected;
  for (int depth = 0; depth <= kMaxFolderDepth + 2; ++depth) {
    fs::create_directories(folder);
    std::ofstream(folder / "f");
    if (depth <= kMaxFolderDepth) expected.emplace_back(name + "/f", 0);
    folder /= "d";
    name += "/d";
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collect({temp / "deep"}), expected);
}

TEST(FolderWalk, LastComponentOfAPath) {
  struct Case {
    std::u16string path;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"/home/ann/Photos", u"Photos"},  {u"/home/ann/Photos//", u"Photos"},
      {u"/a/", u"a"},                    {u"/", u""},
      {u"//", u""},                      {u"notes.txt", u"notes.txt"},
      {u"C:\\Photos\\", u"Photos"},      {u"C:\\", u""},
      {u"C:/", u""},                     {u"\\\\server\\share\\", u"share"},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lastComponent(c.path), c.expected) << rendalo::toUtf8(c.path);
}

TEST(FolderWalk, NetworkPaths) {
  TempFolder temp;
  struct Case {
    std::u16string path;
    bool network;
  };
  const Case cases[] = {
      {u"//server/share", true},
      {u"//server", true},
      {u"\\\\server\\share\\file.txt", true},
      {u"/\\mixed", true},
      {u"\\\\?\\UNC\\server\\share", true},
      {u"\\\\?\\UNC\\", true},
      {u"\\\\?\\//server/share", true},
      {u"\\\\?\\C:\\local", false},
      {wide(temp.path()), false},
      {wide(temp / "not/there/yet"), false},
      {u"/", false},
      {u"", false},
      {u"relative/path", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isNetworkPath(c.path), c.network) << rendalo::toUtf8(c.path);
}

// The file system types that statfs reports as reached over the network.
TEST(FolderWalk, MountedSharesAreNetworkPaths) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, mountPoint, type, rest;
  while (mounts >> device >> mountPoint >> type && std::getline(mounts, rest)) {
    const bool network = type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" ||
                         type == "fuse" || type.starts_with("fuse.");
    if (network && access(mountPoint.c_str(), F_OK) == 0) {
      EXPECT_TRUE(isNetworkPath(rendalo::toWide(mountPoint))) << type << " " << mountPoint;
      return;
    }
  }
  GTEST_SKIP() << "no NFS, SMB or FUSE file system is mounted here";
}

}  // namespace
}  // namespace localsend
