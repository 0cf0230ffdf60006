// The Windows clipboard as the send view reads it: the test copies files (a DROPFILES
// list) and text onto the real clipboard from a hidden window of its own and reads them
// back through the plug-in's clipboard.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "plugin/clipboard.h"
#include "base/text.h"

namespace localsend {
namespace {

using namespace std::chrono_literals;

// A message-only window: SetClipboardData needs an owner.
class ClipboardWriter {
 public:
  ClipboardWriter() {
    window_ =
        ::CreateWindowExW(0, L"STATIC", L"clipboard writer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~ClipboardWriter() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  ClipboardWriter(const ClipboardWriter&) = delete;
  ClipboardWriter& operator=(const ClipboardWriter&) = delete;

  // Empties the clipboard and puts each (format, bytes) on it.
  HWND window() const { return window_; }

  bool put(const std::vector<std::pair<UINT, std::string>>& formats) {
    if (window_ == nullptr || !::OpenClipboard(window_)) return false;
    bool put = ::EmptyClipboard() != 0;
    for (const auto& [format, bytes] : formats) {
      HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      if (memory == nullptr) {
        put = false;
        continue;
      }
      std::memcpy(::GlobalLock(memory), bytes.data(), bytes.size());
      ::GlobalUnlock(memory);
      if (::SetClipboardData(format, memory) == nullptr) {
        ::GlobalFree(memory);
        put = false;
      }
    }
    ::CloseClipboard();
    return put;
  }

 private:
  HWND window_ = nullptr;
};

std::string unitBytes(const std::u16string& units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

// A DROPFILES header followed by wide names, each ended by NUL, the list by one more.
std::pair<UINT, std::string> dropList(const std::vector<std::u16string>& names) {
  DROPFILES header{};
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  std::u16string list;
  for (const std::u16string& name : names) list += name + u'\0';
  list += u'\0';
  return {CF_HDROP, std::string(reinterpret_cast<const char*>(&header), sizeof header) + unitBytes(list)};
}

// The text's units exactly as given: a text that should end needs its own NUL.
std::pair<UINT, std::string> unicodeText(const std::u16string& units) { return {CF_UNICODETEXT, unitBytes(units)}; }

std::vector<std::string> utf8(const std::vector<std::u16string>& files) {
  std::vector<std::string> names;
  for (const std::u16string& file : files) names.push_back(base::toUtf8(file));
  return names;
}

class ClipboardWin : public ::testing::Test {
 protected:
  ClipboardWriter writer;
};

TEST_F(ClipboardWin, FilesAreTakenBeforeTextAndEveryCopyMovesTheSequence) {
  const std::u16string photo = u"C:\\Users\\\u5F20\\Pictures\\photo.jpg";
  ASSERT_TRUE(writer.put({dropList({photo, u"D:\\notes.txt"}), unicodeText(std::u16string(u"ignored") + u'\0')}));
  const std::uint32_t first = clipboardSequence();
  EXPECT_NE(first, 0u);
  std::optional<Clip> clip = readClipboard(first);
  ASSERT_TRUE(clip);
  EXPECT_TRUE(clip->valid);
  EXPECT_EQ(clip->sequence, first);
  EXPECT_EQ(utf8(clip->files), (std::vector<std::string>{base::toUtf8(photo), "D:\\notes.txt"}));
  EXPECT_EQ(clip->text, "");

  // The same content copied again is a new copy.
  ASSERT_TRUE(writer.put({dropList({photo, u"D:\\notes.txt"})}));
  const std::uint32_t second = clipboardSequence();
  EXPECT_NE(second, first);
  EXPECT_EQ(clipboardSequence(), second);  // asking does not move it
  ASSERT_TRUE((clip = readClipboard(second)));
  EXPECT_EQ(clip->files.size(), 2u);

  ASSERT_TRUE(writer.put({unicodeText(std::u16string(u"h\u00E9llo \U0001F600") + u'\0' + u"after the end")}));
  EXPECT_NE(clipboardSequence(), second);
  ASSERT_TRUE((clip = readClipboard(clipboardSequence())));
  EXPECT_TRUE(clip->files.empty());
  EXPECT_EQ(clip->text, "h\u00E9llo \U0001F600");
}

TEST_F(ClipboardWin, AnEmptyClipboardOrAnEmptyFileListIsAValidReadingOfNothing) {
  ASSERT_TRUE(writer.put({}));
  std::optional<Clip> clip = readClipboard(clipboardSequence());
  ASSERT_TRUE(clip);
  EXPECT_TRUE(clip->valid);
  EXPECT_TRUE(clip->files.empty());
  EXPECT_EQ(clip->text, "");

  // An empty name ends a DROPFILES list: nothing after it counts, and an empty list
  // lets the text through.
  ASSERT_TRUE(writer.put({dropList({}), unicodeText(std::u16string(u"text") + u'\0')}));
  ASSERT_TRUE((clip = readClipboard(clipboardSequence())));
  EXPECT_TRUE(clip->files.empty());
  EXPECT_EQ(clip->text, "text");
}

TEST_F(ClipboardWin, AListOfFifteenHundredFilesKeepsTheFirstThousand) {
  std::vector<std::u16string> names;
  for (int number = 0; number < 1500; ++number) names.push_back(base::toWide("C:\\f\\" + std::to_string(number)));
  ASSERT_TRUE(writer.put({dropList(names)}));
  std::optional<Clip> clip = readClipboard(clipboardSequence());
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->files.size(), kMostClipFiles);
  EXPECT_EQ(base::toUtf8(clip->files.front()), "C:\\f\\0");
  EXPECT_EQ(base::toUtf8(clip->files.back()), "C:\\f\\999");
}

TEST_F(ClipboardWin, LongTextsAreCutAtTheLimitNeverInsideACharacter) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string expected;
  };
  const std::u16string grin = u"\U0001F600";
  const Case cases[] = {
      // Past the cut the text need not end within its memory.
      {"two units longer, no NUL", std::u16string(kCutClipTextUnits + 2, u'x'), std::string(kCutClipTextUnits, 'x')},
      {"one unit longer, ended", std::u16string(kCutClipTextUnits + 1, u'x') + u'\0',
       std::string(kCutClipTextUnits, 'x')},
      {"exactly as long as the cut, ended", std::u16string(kCutClipTextUnits, u'x') + u'\0',
       std::string(kCutClipTextUnits, 'x')},
      {"huge, ended", std::u16string(kCutClipTextUnits * 3, u'y') + u'\0', std::string(kCutClipTextUnits, 'y')},
      {"a NUL before the cut", std::u16string(10, u'z') + u'\0' + std::u16string(kCutClipTextUnits * 2, u'z'),
       std::string(10, 'z')},
      {"a pair across the cut", std::u16string(kCutClipTextUnits - 1, u'x') + grin + u"tail" + u'\0',
       std::string(kCutClipTextUnits - 1, 'x')},
      {"a pair just before the cut", std::u16string(kCutClipTextUnits - 2, u'x') + grin + u"tail" + u'\0',
       std::string(kCutClipTextUnits - 2, 'x') + "\U0001F600"},
  };
  for (const Case& test : cases) {
    ASSERT_TRUE(writer.put({unicodeText(test.units)})) << test.what;
    std::optional<Clip> clip = readClipboard(clipboardSequence());
    ASSERT_TRUE(clip) << test.what;
    EXPECT_EQ(clip->text.size(), test.expected.size()) << test.what;
    EXPECT_TRUE(clip->text == test.expected) << test.what;
  }
}

TEST_F(ClipboardWin, AClipboardHeldOpenElsewhereGivesNoReadingAndIsClosedAfterEveryRead) {
  ASSERT_TRUE(writer.put({unicodeText(std::u16string(u"held") + u'\0')}));
  std::promise<void> opened;
  std::promise<void> release;
  // Another program's window holds it open.
  std::thread holder([&] {
    ClipboardWriter other;
    const bool open = ::OpenClipboard(other.window()) != 0;
    opened.set_value();
    release.get_future().wait();
    if (open) ::CloseClipboard();
  });
  opened.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  const std::optional<Clip> whileHeld = readClipboard(clipboardSequence());
  const auto waited = std::chrono::steady_clock::now() - start;
  release.set_value();
  holder.join();
  EXPECT_FALSE(whileHeld);
  EXPECT_GE(waited, 30ms);  // it tried again before it gave up
  EXPECT_LT(waited, 5s);    // a bound for a hang, not a measure of speed

  std::optional<Clip> clip = readClipboard(clipboardSequence());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->text, "held");
  // Our read closed it again: another program can open it at once.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::CloseClipboard();
}

}  // namespace
}  // namespace localsend
