// Keys persisted in the Microsoft Software Key Storage Provider: found again under their
// name by another process, RSA 2048, never made twice under one name, deleted by name.
#include <gtest/gtest.h>
#include <windows.h>
#include <ncrypt.h>

#include <cstdlib>
#include <string>

#include "engine/security/certificate.h"
#include "engine/security/identity.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"
#include "base/text.h"
#include "tests/engine/security/stored_key_fixture_win.h"

namespace localsend {
namespace {

constexpr char kChildKeyVariable[] = "PERSISTED_KEY_WIN_CHILD_KEY";

std::wstring wide(std::string_view text) {
  const std::u16string converted = base::toWide(text);
  return std::wstring(converted.begin(), converted.end());
}

// What the provider itself says about a key of that name: 0 when there is none, else
// its length in bits (1 when the length cannot be read).
DWORD providerKeyBits(const std::string& name) {
  NCRYPT_PROV_HANDLE provider = 0;
  if (::NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0) != ERROR_SUCCESS) return 0;
  NCRYPT_KEY_HANDLE key = 0;
  DWORD bits = 0;
  if (::NCryptOpenKey(provider, &key, wide(name).c_str(), 0, NCRYPT_SILENT_FLAG) == ERROR_SUCCESS) {
    DWORD size = 0;
    if (::NCryptGetProperty(key, NCRYPT_LENGTH_PROPERTY, reinterpret_cast<PBYTE>(&bits), sizeof bits, &size, 0) !=
        ERROR_SUCCESS)
      bits = 1;
    ::NCryptFreeObject(key);
  }
  ::NCryptFreeObject(provider);
  return bits;
}

std::string thisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return base::toUtf8(std::u16string(path, path + length));
}

// Runs one child-side test of this program in a process of its own; its exit code.
DWORD runChild(const std::string& test, const std::string& keyName) {
  ::SetEnvironmentVariableW(wide(kChildKeyVariable).c_str(), wide(keyName).c_str());
  std::wstring command =
      wide("\"" + thisProgram() + "\" --gtest_also_run_disabled_tests --gtest_filter=PersistedKeyWinChild." + test);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  DWORD exitCode = 0xFFFFFFFF;
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::SetEnvironmentVariableW(wide(kChildKeyVariable).c_str(), nullptr);
  return exitCode;
}

class PersistedKeyWin : public StoredKeyTest {};

TEST_F(PersistedKeyWin, TheKeyIsRsa2048UnderExactlyItsName) {
  EXPECT_EQ(providerKeyBits(name), 2048u);
  EXPECT_EQ(providerKeyBits(name + "x"), 0u);
}

TEST_F(PersistedKeyWin, AnotherProcessFindsAndDeletesTheKey) {
  EXPECT_EQ(runChild("DISABLED_FindsAndDeletesTheKey", name), 0u);
  EXPECT_EQ(providerKeyBits(name), 0u);
}

// The child side: the key made by the parent, found by its name alone.
TEST(PersistedKeyWinChild, DISABLED_FindsAndDeletesTheKey) {
  const char* name = std::getenv(kChildKeyVariable);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(providerKeyBits(name), 2048u);
  auto store = KeyStore::open(nullptr);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->remove(name));
}

TEST_F(PersistedKeyWin, RemoveDeletesTheNamedKeyOnce) {
  EXPECT_FALSE(store->remove(name + "x"));
  EXPECT_EQ(providerKeyBits(name), 2048u);
  EXPECT_TRUE(store->remove(name));
  EXPECT_EQ(providerKeyBits(name), 0u);
  EXPECT_FALSE(store->remove(name));
}

TEST_F(PersistedKeyWin, ASecondKeyOfTheSameNameIsRefusedWithTheCallAndItsStatus) {
  std::string error;
  EXPECT_FALSE(createStoredKey(*store, name, &error));
  EXPECT_EQ(error, "NCryptCreatePersistedKey 0x8009000F");  // NTE_EXISTS
  EXPECT_EQ(providerKeyBits(name), 2048u);
}

}  // namespace
}  // namespace localsend
