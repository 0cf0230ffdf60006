// What a send reads from Windows files: items and their kinds, sizes and times
// from handles that ask for no data, folder listings (hidden entries too), the
// whole collection of a chosen folder, network drives, and the upload's
// sequential reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/send/file_collection.h"
#include "engine/send/folder_walk.h"
#include "engine/send/upload_source.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

using testing_support::widePath;

TEST(FolderWalkWin, ItemsAreLookedAtWithoutReadingThem) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  struct Case {
    fs::path path;
    std::optional<ItemKind> kind;
    // What sizeByOpening gives. A folder has an item kind but no such size, so the two optionals
    // can differ.
    std::optional<std::uint64_t> openedSize;
  };
  const Case cases[] = {
      {temp / "Trip/a.jpg", ItemKind::file, 3},
      {temp / "Trip", ItemKind::folder, std::nullopt},
      {temp / "missing", std::nullopt, std::nullopt},
      {temp / "Trip/a.jpg/below", std::nullopt, std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.path.string());
    std::optional<ItemInfo> info = readItem(widePath(item.path));
    // Stops here on a mismatch, since the lines below dereference item.kind whenever info is
    // there.
    ASSERT_EQ(info.has_value(), item.kind.has_value());
    if (info) {
      EXPECT_EQ(info->kind, *item.kind);
      EXPECT_FALSE(info->link);
    }
    EXPECT_EQ(sizeByOpening(widePath(item.path)), item.openedSize);
  }
  EXPECT_EQ(readItem(widePath(temp / "Trip/a.jpg"))->size, 3u);

  // A file held open for writing without sharing writes is still looked at.
  HANDLE writer = ::CreateFileW((temp / "Trip/a.jpg").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // If this open failed, the next check would run without a writer and show nothing.
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // On Windows an open fails when its share mode rules out access that another handle already has,
  // so getting 3 shows that the look does not shut out the writer.
  EXPECT_EQ(sizeByOpening(widePath(temp / "Trip/a.jpg")), 3u);
  ::CloseHandle(writer);
}

TEST(FolderWalkWin, FileTimesComeAsSecondsSince1970) {
  TempFolder temp;
  fs::path file = temp.write("dated.txt", "x");
  // 2023-11-14 22:13:20.1234567 UTC modified, 2020-09-13 12:26:40 UTC accessed.
  constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
  // A FILETIME counts steps of 100 ns since 1601, split into a low and a high half of 32 bits.
  auto fileTime = [](std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  };
  // 17,000,000,000,000,000 ticks divided by 10,000,000 are 1,700,000,000 seconds. The 1,234,567
  // ticks left over are 123,456,700 ns, the second number expected below.
  FILETIME modified = fileTime(kTicksTo1970 + 17000000000000000ull + 1234567);
  FILETIME accessed = fileTime(kTicksTo1970 + 16000000000000000ull);
  // The right to write attributes is enough to set times; no access to the data is asked for.
  HANDLE handle = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The order is creation, access, write. The null leaves the creation time as it is.
  ASSERT_TRUE(::SetFileTime(handle, nullptr, &accessed, &modified));
  ::CloseHandle(handle);

  FileMetadata times = fileTimesOf(widePath(file));
  EXPECT_EQ(times.modified, (FileTime{1700000000, 123456700}));
  EXPECT_EQ(times.accessed, (FileTime{1600000000, 0}));
  // A missing file gives the default value instead of an error, so callers get no other sign of
  // it.
  EXPECT_EQ(fileTimesOf(widePath(temp / "missing")), FileMetadata());
}

TEST(FolderWalkWin, ListingGivesEveryEntryAndStopsWhenAsked) {
  TempFolder temp;
  temp.write("box/one.txt", "1");
  fs::path hidden = temp.write("box/secret.txt", "22");
  ASSERT_TRUE(::SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  fs::create_directories(temp / "box/inner");

  std::vector<std::u16string> names;
  std::vector<ItemKind> kinds;
  // Returning true asks for the next entry. Names and kinds are pushed together, so equal
  // positions belong to the same entry.
  auto collect = [&](const FolderEntry& entry) {
    names.push_back(entry.name);
    kinds.push_back(entry.info.kind);
    return true;
  };
  ASSERT_EQ(listFolder(widePath(temp / "box"), collect), ListResult::listed);
  // Sorts a copy, because names must keep its order to match kinds in the loop below.
  std::vector<std::u16string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // An exact comparison, so it also shows that the "." and ".." entries Windows lists are left out
  // and the hidden file is not.
  EXPECT_EQ(sorted, (std::vector<std::u16string>{u"inner", u"one.txt", u"secret.txt"}));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(kinds[i], names[i] == u"inner" ? ItemKind::folder : ItemKind::file);
  }
  // The same folder named with a trailing separator lists the same.
  names.clear();
  EXPECT_EQ(listFolder(widePath(temp / "box") + u"\\", collect), ListResult::listed);
  EXPECT_EQ(names.size(), 3u);

  // A callback that returns false gives a result of its own, distinct from a folder that could not
  // be listed.
  EXPECT_EQ(listFolder(widePath(temp / "box"), [](const FolderEntry&) { return false; }), ListResult::stopped);
  EXPECT_EQ(listFolder(widePath(temp / "missing"), collect), ListResult::unlistable);
  // A plain file is no folder to list and counts the same as a missing path.
  EXPECT_EQ(listFolder(widePath(temp / "box/one.txt"), collect), ListResult::unlistable);
}

TEST(FolderWalkWin, AChosenFolderIsCollectedWithNamesFromItDown) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  temp.write("Trip/day2/b.jpg", "bbbbb");
  temp.write("notes.txt", "1234567");
  std::vector<OutgoingFile> files;
  std::string error;
  ASSERT_TRUE(collectFiles({widePath(temp / "Trip"), widePath(temp / "notes.txt")}, &files, &error)) << error;
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const OutgoingFile& file : files) got.emplace_back(file.fileName, file.size);
  // The listing order is up to the file system, so the pairs are sorted before they are compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {"Trip/a.jpg", 3}, {"Trip/day2/b.jpg", 5}, {"notes.txt", 7}}));
}

TEST(FolderWalkWin, LocalFoldersAreNoNetworkDrives) {
  TempFolder temp;
  EXPECT_FALSE(onNetworkFileSystem(widePath(temp.path())));
  // The path need not exist for the question to be answered.
  EXPECT_FALSE(onNetworkFileSystem(widePath(temp / "not/yet/there")));
  EXPECT_TRUE(isNetworkPath(u"\\\\server\\share\\a.txt"));
  EXPECT_FALSE(isNetworkPath(u"relative\\a.txt"));
}

TEST(UploadSourceWin, ReadsAFileToItsEndAndRefusesWhatIsNoFile) {
  TempFolder temp;
  // 300,000 bytes are more than four buffers of 65,536, so the loop below needs at least five
  // reads to get them.
  std::string content(300000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  fs::path file = temp.write("data.bin", content);

  // Shared: a file another program holds open for writing is still sent.
  HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  UploadSource source;
  int error = 0;
  // Opened while the writer still has its handle; closing the writer first would take the point
  // from the test.
  ASSERT_TRUE(source.open(widePath(file), &error)) << error;
  ::CloseHandle(writer);
  EXPECT_EQ(source.size(), content.size());
  std::string read;
  char buffer[65536];
  for (;;) {
    std::int64_t got = source.read(buffer, sizeof buffer);
    // A negative count is a failure and 0 is the end of the file. The assert leaves the test on a
    // failure, so the loop cannot spin on it.
    ASSERT_GE(got, 0);
    if (got == 0) break;
    read.append(buffer, static_cast<std::size_t>(got));
  }
  // Compared as a bool, so that a mismatch does not print 300,000 bytes.
  EXPECT_TRUE(read == content);

  UploadSource missing;
  EXPECT_FALSE(missing.open(widePath(temp / "missing.bin"), &error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  UploadSource folder;
  // Still holds ERROR_FILE_NOT_FOUND from the open before. Without the reset the last check would
  // pass even if open left it untouched.
  error = 0;
  EXPECT_FALSE(folder.open(widePath(temp.path()), &error));
  EXPECT_NE(error, 0);
}

}  // namespace
}  // namespace localsend
