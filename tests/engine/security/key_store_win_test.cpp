// The key store on Windows as far as it goes without a persisted key: the provider opens,
// the store has no folder and takes no key text, a new key is made and finalised, and
// every call on a missing key fails with the call's name and status.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "engine/security/certificate.h"
#include "engine/security/identity.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"

namespace localsend {
namespace {

// A key name of our own per test, deleted afterwards whatever the test did.
class KeyStoreWin : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto opened = KeyStore::open(&error);
    ASSERT_TRUE(opened) << error;
    store.emplace(*opened);
  }
  void TearDown() override {
    if (store) store->remove(name);
  }

  std::optional<KeyStore> store;
  const std::string name = std::string(kKeyNamePrefix) + "Test." + newGuidText();
};

TEST(KeyStoreWinHome, UserDataHomeIsTheLocalApplicationDataFolder) {
  auto home = userDataHome();
  ASSERT_TRUE(home);
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(*home, std::filesystem::path(local))) << home->string();
}

TEST_F(KeyStoreWin, TheProviderHoldsTheKeysSoTheStoreHasNoFolderNorKeyText) {
  EXPECT_TRUE(store->folder().empty());
  std::string error;
  EXPECT_FALSE(store->save(name, "-----BEGIN PRIVATE KEY-----", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(store->load(name));
}

TEST_F(KeyStoreWin, ANewKeyIsMadeAndFinalisedUnderAValidNameOnly) {
  std::string error;
  EXPECT_TRUE(createStoredKey(*store, name, &error)) << error;
  for (const char* invalid : {"", ".", "..", "a/b", "a\\b"}) {
    error.clear();
    EXPECT_FALSE(createStoredKey(*store, invalid, &error)) << invalid;
    EXPECT_EQ(error, "not a key name") << invalid;
  }
}

TEST_F(KeyStoreWin, AMissingKeyIsNeitherDeletedNorCertifiedNorMatched) {
  EXPECT_FALSE(store->remove(name));
  for (const char* invalid : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(store->remove(invalid)) << invalid;

  std::string error;
  EXPECT_FALSE(makeSelfSignedCertificate(*store, name, &error));
  // The call's name and its status as eight upper-case hexadecimal digits.
  const std::string prefix = "NCryptOpenKey 0x";
  ASSERT_EQ(error.size(), prefix.size() + 8) << error;
  EXPECT_EQ(error.substr(0, prefix.size()), prefix);
  EXPECT_EQ(error.find_first_not_of("0123456789ABCDEF", prefix.size()), std::string::npos) << error;

  // Neither garbage nor the absent key ever counts as a match.
  for (const std::string& der : {std::string(), std::string("\x30\x82\x01", 3), std::string(600, '\x30')})
    EXPECT_FALSE(storedKeyMatches(*store, name, der)) << der.size();
}

}  // namespace
}  // namespace localsend
