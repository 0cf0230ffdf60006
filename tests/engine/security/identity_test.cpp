#include "engine/security/identity.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>

#include "engine/security/hash.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Each test gets its own key store (through XDG_DATA_HOME) and data folder.
class IdentityTest : public testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1); }

  fs::path keyFolder() const { return root / "share" / "rendalo" / "keys"; }
  fs::path data() const { return root / "data"; }

  Identity load() {
    std::string error;
    auto identity = loadOrCreateIdentity(data(), &error);
    EXPECT_TRUE(identity) << error;
    return identity ? *identity : Identity();
  }

  TempFolder root;
};

int modeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

TEST_F(IdentityTest, FirstStartMakesStoredKeyAndCertificateOfTheProfile) {
  std::time_t before = std::time(nullptr);
  Identity identity = load();
  EXPECT_TRUE(identity.created);
  EXPECT_TRUE(std::regex_match(
      identity.keyName,
      std::regex(R"(Rendalo\.LocalSend\.\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << identity.keyName;
  EXPECT_EQ(TempFolder::read(data() / "identity.key"), identity.keyName);
  EXPECT_EQ(TempFolder::read(data() / "identity.der"), identity.certificate);
  EXPECT_EQ(identity.fingerprint, sha256Hex(identity.certificate));
  EXPECT_TRUE(std::regex_match(identity.fingerprint, std::regex("[0-9A-F]{64}")));

  const auto* bytes = reinterpret_cast<const unsigned char*>(identity.certificate.data());
  X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(identity.certificate.size()));
  ASSERT_NE(certificate, nullptr);
  char text[256];
  X509_NAME_oneline(X509_get_subject_name(certificate), text, sizeof text);
  EXPECT_STREQ(text, "/CN=Rendalo");
  X509_NAME_oneline(X509_get_issuer_name(certificate), text, sizeof text);
  EXPECT_STREQ(text, "/CN=Rendalo");
  EXPECT_EQ(X509_get_signature_nid(certificate), NID_sha256WithRSAEncryption);
  EXPECT_EQ(X509_get_ext_count(certificate), 0);
  EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(certificate)), 2048);
  EXPECT_EQ(EVP_PKEY_get_base_id(X509_get0_pubkey(certificate)), EVP_PKEY_RSA);
  ASN1_INTEGER* serial = X509_get_serialNumber(certificate);
  EXPECT_EQ(serial->type, V_ASN1_INTEGER);  // not V_ASN1_NEG_INTEGER
  EXPECT_GT(serial->length, 0);

  // Valid from a day before the start (to the second) until the end of 2099.
  int days = 0, seconds = 0;
  ASN1_TIME* start = ASN1_TIME_set(nullptr, before - 24 * 60 * 60);
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, start, X509_get0_notBefore(certificate)), 1);
  EXPECT_EQ(days, 0);
  EXPECT_LE(std::abs(seconds), 5);
  ASN1_TIME* end = ASN1_TIME_new();
  ASN1_TIME_set_string_X509(end, "20991231235959Z");
  EXPECT_EQ(ASN1_TIME_compare(end, X509_get0_notAfter(certificate)), 0);
  ASN1_TIME_free(start);
  ASN1_TIME_free(end);
  X509_free(certificate);
}

TEST_F(IdentityTest, PrivateKeyLivesOnlyInThePrivateKeyStore) {
  Identity identity = load();
  fs::path keyFile = keyFolder() / identity.keyName;
  ASSERT_TRUE(fs::is_regular_file(keyFile));
  EXPECT_EQ(modeOf(keyFile), 0600);
  EXPECT_EQ(modeOf(keyFolder()), 0700);
  EXPECT_NE(TempFolder::read(keyFile).find("PRIVATE KEY"), std::string::npos);
  // Nothing else in the store: the key was written atomically, no temporary remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyFolder()), fs::directory_iterator()), 1);

  for (const auto& entry : fs::recursive_directory_iterator(data()))
    EXPECT_EQ(TempFolder::read(entry.path()).find("PRIVATE KEY"), std::string::npos) << entry.path();
}

TEST_F(IdentityTest, SecondStartKeepsTheIdentity) {
  Identity first = load();
  Identity second = load();
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.fingerprint, first.fingerprint);
  EXPECT_EQ(second.keyName, first.keyName);
}

TEST_F(IdentityTest, LostCertificateMakesNewKeyAndDeletesTheOldOne) {
  Identity first = load();
  fs::remove(data() / "identity.der");
  Identity second = load();
  EXPECT_TRUE(second.created);
  EXPECT_NE(second.fingerprint, first.fingerprint);
  EXPECT_NE(second.keyName, first.keyName);
  EXPECT_FALSE(fs::exists(keyFolder() / first.keyName));
  EXPECT_TRUE(fs::exists(keyFolder() / second.keyName));
}

TEST_F(IdentityTest, LostKeyOrForeignCertificateMakesNewIdentity) {
  Identity first = load();
  fs::remove(keyFolder() / first.keyName);
  Identity second = load();
  EXPECT_TRUE(second.created);
  EXPECT_NE(second.fingerprint, first.fingerprint);

  // A certificate that is not the stored key's would never complete a handshake.
  root.write("data/identity.der", first.certificate);
  Identity third = load();
  EXPECT_TRUE(third.created);
  EXPECT_NE(third.fingerprint, second.fingerprint);
  EXPECT_FALSE(fs::exists(keyFolder() / second.keyName));
}

TEST_F(IdentityTest, OnlyKeysWithOurPrefixAreEverDeleted) {
  load();
  struct Case {
    std::string keyName;
    fs::path mustSurvive;
  };
  root.write("share/rendalo/keys/Other.Key", "foreign");
  root.write("share/victim", "outside the store");
  // With this folder present the climbing name below would resolve to share/victim.
  fs::create_directories(keyFolder() / "Rendalo.LocalSend.");
  const Case cases[] = {
      {"Other.Key", keyFolder() / "Other.Key"},
      // Names come from the data folder: one that climbs out of the store is no key.
      {"Rendalo.LocalSend./../../../victim", root / "share" / "victim"},
  };
  for (const Case& c : cases) {
    root.write("data/identity.key", c.keyName);
    fs::remove(data() / "identity.der");
    Identity identity = load();
    EXPECT_TRUE(identity.created) << c.keyName;
    EXPECT_TRUE(fs::exists(c.mustSurvive)) << c.keyName;
  }
}

TEST_F(IdentityTest, KeyStoreThatIsNotPrivateGivesNoProvider) {
  fs::create_directories(keyFolder());
  fs::permissions(keyFolder(), fs::perms(0755));
  std::string error;
  EXPECT_FALSE(loadOrCreateIdentity(data(), &error));
  EXPECT_EQ(error, "no key storage provider");
}

TEST_F(IdentityTest, UnsavableIdentityLeavesNoKeyBehind) {
  root.write("data", "a file where the data folder should be");
  std::string error;
  EXPECT_FALSE(loadOrCreateIdentity(data(), &error));
  EXPECT_EQ(error, "the identity could not be saved in the data folder");
  EXPECT_TRUE(fs::is_empty(keyFolder()));
}

}  // namespace
}  // namespace localsend
