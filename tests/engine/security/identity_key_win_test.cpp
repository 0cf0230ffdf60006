// The device identity on Windows: its key persisted in the key storage provider, found
// again by the next start through identity.key, and replaced (the stale key of ours
// deleted, no other) when the pair no longer fits.
#include <gtest/gtest.h>
#include <windows.h>
#include <ncrypt.h>

#include <regex>
#include <set>
#include <string>

#include "engine/security/certificate.h"
#include "engine/security/hash.h"
#include "engine/security/identity.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Asks the provider directly instead of going through KeyStore, so the tests do not rely on the
// class they exercise. Any failure to open the provider or the key counts as false.
bool keyExists(const std::string& name) {
  NCRYPT_PROV_HANDLE provider = 0;
  if (::NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0) != ERROR_SUCCESS) return false;
  const std::u16string wide = base::toWide(name);
  // The provider wants wchar_t text. On Windows both types hold 16-bit units, so copying unit by
  // unit keeps the name intact.
  const std::wstring keyName(wide.begin(), wide.end());
  NCRYPT_KEY_HANDLE key = 0;
  const bool exists = ::NCryptOpenKey(provider, &key, keyName.c_str(), 0, NCRYPT_SILENT_FLAG) == ERROR_SUCCESS;
  // The key handle is valid only after a successful open, and it is released before its provider.
  if (exists) ::NCryptFreeObject(key);
  ::NCryptFreeObject(provider);
  return exists;
}

// How many keys of ours the provider holds for this user; -1 when it cannot list them.
int ourKeyCount() {
  NCRYPT_PROV_HANDLE provider = 0;
  if (::NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0) != ERROR_SUCCESS) return -1;
  const std::u16string prefix = base::toWide(kKeyNamePrefix);
  int count = 0;
  PVOID state = nullptr;
  // Each call yields one key in a buffer that must be freed, and keeps its position in state,
  // which starts as null and is freed once after the loop.
  for (;;) {
    NCryptKeyName* key = nullptr;
    const SECURITY_STATUS status = ::NCryptEnumKeys(provider, nullptr, &key, &state, NCRYPT_SILENT_FLAG);
    if (status != ERROR_SUCCESS) {
      // The end of the list also arrives as a status other than success. Any other status turns
      // the count into -1, so a partial count is never compared.
      if (status != NTE_NO_MORE_ITEMS) count = -1;
      break;
    }
    const std::wstring name = key->pszName;
    if (name.compare(0, prefix.size(), std::wstring(prefix.begin(), prefix.end())) == 0) ++count;
    ::NCryptFreeBuffer(key);
  }
  if (state != nullptr) ::NCryptFreeBuffer(state);
  ::NCryptFreeObject(provider);
  return count;
}

// A data folder of its own per test; every key a test saw is deleted afterwards.
class IdentityKeyWin : public testing::Test {
 protected:
  // Runs after failed assertions too. A name in the set may belong to a key that was already
  // replaced and deleted, so the result of remove is not looked at.
  void TearDown() override {
    auto store = KeyStore::open(nullptr);
    if (!store) return;
    for (const std::string& name : seen) store->remove(name);
  }

  fs::path data() const { return root / "data"; }

  // Stands for one start of the program; calling it again on the same folder is the next start.
  // The key name is noted before returning, so the key is cleaned up even if the test fails later.
  // On failure an empty Identity is returned and the test goes on.
  Identity load() {
    std::string error;
    auto identity = loadOrCreateIdentity(data(), &error);
    EXPECT_TRUE(identity) << error;
    if (!identity) return Identity();
    seen.insert(identity->keyName);
    return *identity;
  }

  TempFolder root;
  std::set<std::string> seen;
};

TEST_F(IdentityKeyWin, FirstStartPersistsTheKeyAndTheNextStartKeepsIt) {
  Identity first = load();
  EXPECT_TRUE(first.created);
  EXPECT_TRUE(std::regex_match(
      first.keyName,
      std::regex(R"(Rendalo\.LocalSend\.\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << first.keyName;
  EXPECT_TRUE(keyExists(first.keyName));
  EXPECT_EQ(TempFolder::read(data() / "identity.key"), first.keyName);
  EXPECT_EQ(TempFolder::read(data() / "identity.der"), first.certificate);
  EXPECT_EQ(first.fingerprint, sha256Hex(first.certificate));

  Identity second = load();
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.keyName, first.keyName);
  EXPECT_EQ(second.fingerprint, first.fingerprint);
}

TEST_F(IdentityKeyWin, ALostOrForeignCertificateReplacesTheIdentityAndDeletesTheOldKey) {
  Identity first = load();
  // The key and identity.key are still there, but without the certificate the pair is incomplete,
  // so a new identity has to be made.
  fs::remove(data() / "identity.der");
  Identity second = load();
  EXPECT_TRUE(second.created);
  EXPECT_NE(second.fingerprint, first.fingerprint);
  EXPECT_FALSE(keyExists(first.keyName));
  EXPECT_TRUE(keyExists(second.keyName));

  // A certificate that is not the stored key's would never complete a handshake.
  root.write("data/identity.der", first.certificate);
  // The file now holds a well-formed certificate, but of the first key, while identity.key names
  // the second. Only comparing the certificate with the key can reveal this.
  Identity third = load();
  EXPECT_TRUE(third.created);
  EXPECT_NE(third.fingerprint, second.fingerprint);
  EXPECT_FALSE(keyExists(second.keyName));
  EXPECT_TRUE(keyExists(third.keyName));
}

TEST_F(IdentityKeyWin, AKeyWithoutOurPrefixIsNeverDeleted) {
  auto store = KeyStore::open(nullptr);
  ASSERT_TRUE(store);
  const std::string foreign = "Other.Test." + newGuidText();
  // Noted before the key is created, so it is removed even when an assertion below ends the test.
  seen.insert(foreign);
  std::string error;
  ASSERT_TRUE(createStoredKey(*store, foreign, &error)) << error;
  // The name points to a key that really exists, so only the missing prefix protects it from being
  // deleted as stale.
  root.write("data/identity.key", foreign);

  Identity identity = load();
  EXPECT_TRUE(identity.created);
  EXPECT_NE(identity.keyName, foreign);
  EXPECT_TRUE(keyExists(foreign));
}

TEST_F(IdentityKeyWin, AnUnsavableIdentityLeavesNoKeyBehind) {
  // The count covers all keys with our prefix that this user has, so nothing else may create or
  // delete such keys while this test runs.
  const int keysBefore = ourKeyCount();
  ASSERT_GE(keysBefore, 0);
  // A plain file in place of the folder means nothing can be saved beneath it.
  root.write("data", "a file where the data folder should be");
  std::string error;
  // Called directly because load() expects success. No key name comes back on failure, so a key
  // left behind could only show up in the count.
  EXPECT_FALSE(loadOrCreateIdentity(data(), &error));
  EXPECT_EQ(error, "the identity could not be saved in the data folder");
  EXPECT_EQ(ourKeyCount(), keysBefore);
}

}  // namespace
}  // namespace localsend
