// The launcher's named objects as the updater sees them on Windows: its mutexes are
// present while anyone keeps them open, its ready event is set by name, and its message
// window counts only when the process asked about owns it.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "updater/named_objects.h"
#include "updater/processes.h"

namespace ostrival {
namespace {

// Names of our own per run and per use, so parallel test programs never meet.
std::string uniqueName(const std::string& kind) {
  static int counter = 0;
  return "Local\\OstrivalTest." + kind + "." + std::to_string(currentProcessId()) + "." + std::to_string(++counter);
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(NamedObjectsWin, AMutexIsPresentWhileAnyHolderKeepsIt) {
  const std::string name = uniqueName("Mutex");
  EXPECT_FALSE(namedMutexPresent(name));
  std::optional<HeldMutex> kept;
  {
    HeldMutex first = createNamedMutex(name);
    EXPECT_TRUE(namedMutexPresent(name));
    // A second creation opens the same mutex; the first still keeps it after that goes.
    { HeldMutex second = createNamedMutex(name); }
    EXPECT_TRUE(namedMutexPresent(name));
    kept.emplace(std::move(first));
  }
  EXPECT_TRUE(namedMutexPresent(name)) << "the moved-from holder must not have closed it";
  kept.reset();
  EXPECT_FALSE(namedMutexPresent(name));
}

TEST(NamedObjectsWin, TheLaunchersOwnedMutexIsSeenUntilItCloses) {
  const std::string name = uniqueName("Instance");
  HANDLE launcherMutex = ::CreateMutexW(nullptr, TRUE, wide(name).c_str());
  ASSERT_NE(launcherMutex, nullptr);
  EXPECT_TRUE(namedMutexPresent(name));
  ::ReleaseMutex(launcherMutex);
  ::CloseHandle(launcherMutex);
  EXPECT_FALSE(namedMutexPresent(name));
}

TEST(NamedObjectsWin, AnEventIsSetOnlyWhenOneOfThatNameExists) {
  const std::string name = uniqueName("Ready");
  EXPECT_FALSE(setNamedEvent(name));

  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, wide(name).c_str());
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(::WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(setNamedEvent(name));
  EXPECT_EQ(::WaitForSingleObject(ready, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ::CloseHandle(ready);
  EXPECT_FALSE(setNamedEvent(name));

  // A mutex of that name is no event to set.
  HeldMutex notAnEvent = createNamedMutex(name);
  EXPECT_FALSE(setNamedEvent(name));
}

// A window of the class, top-level but hidden or message-only, made in this process.
class OwnWindow {
 public:
  OwnWindow(const std::wstring& windowClass, HWND parent) {
    WNDCLASSW description{};
    description.lpfnWndProc = ::DefWindowProcW;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.lpszClassName = windowClass.c_str();
    ::RegisterClassW(&description);
    window_ =
        ::CreateWindowExW(0, windowClass.c_str(), L"", 0, 0, 0, 0, 0, parent, nullptr, description.hInstance, nullptr);
  }
  ~OwnWindow() { close(); }
  bool made() const { return window_ != nullptr; }
  void close() {
    if (window_ != nullptr) ::DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
};

TEST(NamedObjectsWin, AMessageWindowCountsOnlyForTheProcessThatOwnsIt) {
  struct Case {
    const char* kind;
    HWND parent;
  };
  for (const Case& c : {Case{"message-only", HWND_MESSAGE}, Case{"top-level", nullptr}}) {
    SCOPED_TRACE(c.kind);
    const std::string windowClass =
        "OstrivalTest.MessageWindow." + std::string(c.kind) + "." + std::to_string(currentProcessId());
    EXPECT_FALSE(messageWindowShown(windowClass, currentProcessId()));
    OwnWindow window(wide(windowClass), c.parent);
    // Wine without a display makes message-only windows but no top-level ones.
    if (!window.made() && c.parent == nullptr) GTEST_SKIP() << "no display here for a top-level window";
    ASSERT_TRUE(window.made()) << ::GetLastError();
    EXPECT_TRUE(messageWindowShown(windowClass, currentProcessId()));
    // Windows process ids are multiples of four: this one is never ours.
    EXPECT_FALSE(messageWindowShown(windowClass, currentProcessId() + 4));
    EXPECT_FALSE(messageWindowShown("OstrivalTest.OtherClass", currentProcessId()));
    window.close();
    EXPECT_FALSE(messageWindowShown(windowClass, currentProcessId()));
  }
}

}  // namespace
}  // namespace ostrival
