// The received-file store on Windows files: partial files made hidden with
// CREATE_NEW, renamed into place without replacing anything, given the sender's
// times and an origin mark, never entered through links; and the folder
// operations around them (free space, removing empty folders, sweeping only
// hidden partial files).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "engine/receive/partial_file.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/store_file_system.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

using testing_support::widePath;

// Read from an open handle, as the store reads its mark. (Wine's
// GetFileAttributesW calls every name starting with "." hidden, whatever the
// attributes say.)
bool hidden(const fs::path& path) {
  // Asking for attributes alone and sharing read, write and delete lets this open succeed beside a
  // handle the store still holds on the partial file. The backup flag makes the same call work for
  // folders.
  HANDLE file =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A path that cannot be opened counts as not hidden, so a false answer does not show by itself
  // that the file is there.
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool read = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return read && (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// A symbolic link to a folder; false where the system makes none (no privilege,
// or Wine, whose call reports success and makes nothing).
bool linkFolder(const fs::path& link, const fs::path& target) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
  // The link call's own result is not used. This reads the attributes of the link itself, not of
  // its target, so a reparse point here proves that a link was made.
  DWORD attributes = ::GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Made hidden or visible by attribute, whatever its name.
void setHidden(const fs::path& path, bool on) {
  // The call replaces the whole attribute set, and FILE_ATTRIBUTE_NORMAL stands for no attributes
  // at all, which takes the hidden bit off. A failed ASSERT leaves this helper, not the test that
  // called it.
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), on ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL));
}

TEST(FileStoreWin, PartialFileIsHiddenUntilRenamedIntoPlaceWithTheSendersTimes) {
  TempFolder temp;
  std::u16string root = widePath(temp.path());
  std::string reason;
  // 11 is the length of "hello world", written below. Neither sub nor dir exists yet, and the
  // partial file goes directly into the root, whatever folders the target names.
  std::optional<PartialFile> file = PartialFile::create(root + u"/sub/dir/notes.txt", 11, "", root, &reason);
  ASSERT_TRUE(file) << reason;
  EXPECT_TRUE(hidden(temp / ".notes.txt.rdpart"));
  EXPECT_FALSE(fs::exists(temp / "sub/dir/notes.txt"));
  // A taken name: the next partial candidate is made instead.
  std::optional<PartialFile> second = PartialFile::create(root + u"/notes.txt", 1, "", root, &reason);
  ASSERT_TRUE(second) << reason;
  EXPECT_TRUE(fs::exists(temp / ".notes.txt.1.rdpart"));

  ASSERT_TRUE(file->write("hello world"));
  FileMetadata times;
  // Seconds since 1970 and nanoseconds. Windows file times count in steps of 100 ns, so 123456700
  // is chosen to convert without rounding.
  times.modified = FileTime{1700000000, 123456700};
  times.accessed = FileTime{1600000000, 0};
  file->setTimes(times);
  std::u16string finalPath;
  std::int32_t failureClass = -1;
  ASSERT_TRUE(file->finish("https://192.168.1.5:53317/", &finalPath, &reason, &failureClass)) << reason;
  EXPECT_EQ(finalPath, root + u"/sub/dir/notes.txt");
  EXPECT_FALSE(fs::exists(temp / ".notes.txt.rdpart"));
  EXPECT_FALSE(hidden(temp / "sub/dir/notes.txt"));
  // Looked at before the content is read, which moves the access time.
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW((temp / "sub/dir/notes.txt").c_str(), GetFileExInfoStandard, &data));
  auto ticks = [](const FILETIME& time) {
    // The high half must be widened before the shift, as a 32-bit value cannot be shifted by 32.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // The 100 ns steps between 1601, where Windows file times begin, and 1970.
  constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
  // 1700000000 seconds are 17000000000000000 steps, and 123456700 ns are 1234567 more.
  EXPECT_EQ(ticks(data.ftLastWriteTime), kTicksTo1970 + 17000000000000000ull + 1234567);
  EXPECT_EQ(ticks(data.ftLastAccessTime), kTicksTo1970 + 16000000000000000ull);
  EXPECT_EQ(TempFolder::read(temp / "sub/dir/notes.txt"), "hello world");
  second.reset();
  EXPECT_FALSE(fs::exists(temp / ".notes.txt.1.rdpart"));  // a dropped upload leaves nothing
}

TEST(FileStoreWin, FinalRenameNeverReplacesAFileThatAppearedMeanwhile) {
  TempFolder temp;
  std::u16string root = widePath(temp.path());
  std::string reason;
  std::optional<PartialFile> file = PartialFile::create(root + u"/photo.jpg", 3, "", root, &reason);
  ASSERT_TRUE(file) << reason;
  // Written after the partial file was created, so it is the rename in finish that meets the taken
  // name.
  temp.write("photo.jpg", "the user's own");
  ASSERT_TRUE(file->write("new"));
  std::u16string finalPath;
  std::int32_t failureClass = -1;
  ASSERT_TRUE(file->finish("https://10.0.0.2:53317/", &finalPath, &reason, &failureClass)) << reason;
  // The number goes before the extension, and the caller learns the name really used from
  // finalPath.
  EXPECT_EQ(finalPath, root + u"/photo (1).jpg");
  EXPECT_EQ(TempFolder::read(temp / "photo.jpg"), "the user's own");
  EXPECT_EQ(TempFolder::read(temp / "photo (1).jpg"), "new");

  int error = 0;
  // An empty relative path opens the root itself. The checks below need both photo files left by
  // the first half.
  std::optional<SystemHandle> folder = openFolderBelow(root, u"", &error);
  ASSERT_TRUE(folder) << error;
  error = renameNoReplace(*folder, u"photo (1).jpg", *folder, u"photo.jpg");
  EXPECT_TRUE(nameTaken(error)) << error;
  // Creating over a taken name gives the same kind of error as renaming onto one, so a caller can
  // go on to the next candidate after either.
  std::optional<SystemHandle> again = createNewFile(*folder, u"photo.jpg", &error);
  EXPECT_FALSE(again);
  EXPECT_TRUE(nameTaken(error)) << error;
}

TEST(FileStoreWin, TheOriginMarkIsAZoneIdentifierStreamWhereTheDiskKeepsThem) {
  TempFolder temp;
  int error = 0;
  std::optional<SystemHandle> folder = openFolderBelow(widePath(temp.path()), u"", &error);
  ASSERT_TRUE(folder) << error;
  std::optional<SystemHandle> file = createNewFile(*folder, u"page.html", &error);
  ASSERT_TRUE(file) << error;
  // The mark is set through the open handle, and 0 means that it was written.
  int marked = markOrigin(*file, "https://10.0.0.2:53317/");
  if (marked != 0) {
    // Wine keeps no named streams; there the failure must be the "no streams"
    // kind.
    EXPECT_TRUE(lacksOriginMarks(marked)) << marked;
    GTEST_SKIP() << "this disk keeps no named streams (" << marked << ")";
  }
  // Closed first, so that the read below opens the stream with no handle of this test left on the
  // file.
  file->close();
  // A colon after the file name addresses a named stream of that file. Zone 3 is the Internet
  // zone.
  EXPECT_EQ(TempFolder::read((temp / "page.html").string() + ":Zone.Identifier"),
            "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://10.0.0.2:53317/\r\n");
}

TEST(FileStoreWin, FoldersBelowTheRootAreMadeButNeverEnteredThroughALink) {
  TempFolder temp;
  TempFolder outside;
  // The receive folder does not exist yet either; opening a/b/c below it makes the root as well.
  std::u16string root = widePath(temp / "receive");
  int error = 0;
  std::optional<SystemHandle> deep = openFolderBelow(root, u"a/b/c", &error);
  ASSERT_TRUE(deep) << error;
  EXPECT_TRUE(fs::is_directory(temp / "receive/a/b/c"));
  EXPECT_FALSE(openFolderBelow(root, u"a/../b", &error));
  // Windows would take the backslash as a separator and enter a/b, which exists by now, so the
  // refusal is for the character and not for a missing folder.
  EXPECT_FALSE(openFolderBelow(root, u"a\\b", &error));
  temp.write("receive/file", "x");
  EXPECT_FALSE(openFolderBelow(root, u"file/below", &error));
  EXPECT_EQ(pathKind(root + u"/file"), PathKind::other);
  EXPECT_EQ(pathKind(root + u"/a"), PathKind::folder);
  // A path that leads through a plain file counts as missing, just as an absent name does.
  EXPECT_EQ(pathKind(root + u"/file/below"), PathKind::missing);
  EXPECT_EQ(pathKind(root + u"/missing"), PathKind::missing);

  // The link checks come last because a skip ends the test here, with the checks above already
  // done.
  if (!linkFolder(temp / "receive/link", outside.path())) {
    GTEST_SKIP() << "no folder links can be made here";
  }
  // The link is seen as an existing entry, yet it is refused both as the last step and on the way
  // to a deeper one.
  EXPECT_TRUE(pathExists(root + u"/link"));
  EXPECT_FALSE(openFolderBelow(root, u"link", &error));
  EXPECT_FALSE(openFolderBelow(root, u"link/inside", &error));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ReceiveFolderWin, FreeSpaceDownloadsFolderAndFolderChecks) {
  TempFolder temp;
  EXPECT_GT(freeSpace(widePath(temp.path())), 0u);
  // A folder that does not exist gives 0 rather than an error.
  EXPECT_EQ(freeSpace(widePath(temp / "missing/deeper")), 0u);
  std::u16string downloads = defaultReceiveFolder();
  EXPECT_FALSE(downloads.empty());
  EXPECT_TRUE(ensureFolder(widePath(temp / "made/with/parents")));
  EXPECT_TRUE(fs::is_directory(temp / "made/with/parents"));
  temp.write("plain", "x");
  EXPECT_FALSE(ensureFolder(widePath(temp / "plain")));
  // A folder still to be made is usable, trailing backslash included. The next path fails because
  // a plain file stands where a parent folder would go.
  EXPECT_TRUE(folderUsable(widePath(temp / "not/yet") + u"\\"));
  EXPECT_FALSE(folderUsable(widePath(temp / "plain/below")));
}

TEST(ReceiveFolderWin, RemovingEmptyFoldersNeverTakesAFile) {
  TempFolder temp;
  fs::create_directories(temp / "session/empty/deeper");
  fs::create_directories(temp / "session/kept");
  temp.write("session/kept/file.txt", "x");
  // Folders have to go from the deepest up: empty can be removed once deeper is gone, while
  // session stays because kept holds a file.
  removeEmptyFolders(widePath(temp / "session") + u"/");
  EXPECT_FALSE(fs::exists(temp / "session/empty"));
  EXPECT_EQ(TempFolder::read(temp / "session/kept/file.txt"), "x");

  fs::create_directories(temp / "gone/a/b");
  // With nothing but empty folders inside, the folder passed in is removed too.
  removeEmptyFolders(widePath(temp / "gone"));
  EXPECT_FALSE(fs::exists(temp / "gone"));
  temp.write("lone.txt", "x");
  removeEmptyFolders(widePath(temp / "lone.txt"));
  EXPECT_TRUE(fs::exists(temp / "lone.txt"));
}

TEST(ReceiveFolderWin, TheSweepDeletesOnlyHiddenPartialFiles) {
  TempFolder temp;
  temp.write(".left.jpg.rdpart", "ours");
  setHidden(temp / ".left.jpg.rdpart", true);
  // The upper-case suffix shows that partial names are matched without regard to case.
  temp.write(".Other.RDPART", "ours too");
  setHidden(temp / ".Other.RDPART", true);
  temp.write(".visible.rdpart", "the user's");
  setHidden(temp / ".visible.rdpart", false);
  temp.write("hidden.txt", "not a partial name");
  setHidden(temp / "hidden.txt", true);
  // Has both the name and the attribute, but is a folder.
  fs::create_directories(temp / ".folder.rdpart");
  setHidden(temp / ".folder.rdpart", true);

  ASSERT_FALSE(hidden(temp / ".visible.rdpart"));
  // The two are .left.jpg.rdpart and .Other.RDPART. Each of the other three entries fails one
  // condition: being hidden, having a partial name, or being a file.
  EXPECT_EQ(sweepPartialFiles(widePath(temp.path())), 2u);
  EXPECT_FALSE(fs::exists(temp / ".left.jpg.rdpart"));
  EXPECT_FALSE(fs::exists(temp / ".Other.RDPART"));
  EXPECT_TRUE(fs::exists(temp / ".visible.rdpart"));
  EXPECT_TRUE(fs::exists(temp / "hidden.txt"));
  EXPECT_TRUE(fs::is_directory(temp / ".folder.rdpart"));
  // An empty path sweeps nothing.
  EXPECT_EQ(sweepPartialFiles(u""), 0u);
}

}  // namespace
}  // namespace localsend
