// The device certificate on Windows: CertCreateSelfSignCertificate on the persisted key
// gives the profile peers see (CN=Rendalo, sha256WithRSAEncryption, valid from a day ago
// to the end of 2099, a positive serial, no extensions), and only its own key matches it.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "engine/security/certificate.h"
#include "engine/security/identity.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"
#include "tests/engine/security/stored_key_fixture_win.h"

namespace localsend {
namespace {

constexpr ULONGLONG kSecond = 10'000'000;  // FILETIME ticks

ULONGLONG ticksOf(const FILETIME& time) {
  ULARGE_INTEGER ticks{};
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return ticks.QuadPart;
}

std::wstring nameText(const CERT_NAME_BLOB& name) {
  wchar_t text[256] = {};
  ::CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&name), CERT_X500_NAME_STR, text, 256);
  return text;
}

// A second key name of the test's own, deleted afterwards too.
class CertificateWin : public StoredKeyTest {
 protected:
  void TearDown() override {
    StoredKeyTest::TearDown();
    if (store) store->remove(otherName);
  }

  std::string certificateFor(const std::string& keyName) {
    std::string error;
    auto der = makeSelfSignedCertificate(*store, keyName, &error);
    EXPECT_TRUE(der) << error;
    return der ? *der : std::string();
  }

  const std::string otherName = std::string(kKeyNamePrefix) + "Test." + newGuidText();
};

TEST_F(CertificateWin, TheCertificateHasTheDeviceProfile) {
  FILETIME before{};
  ::GetSystemTimeAsFileTime(&before);
  const std::string der = certificateFor(name);
  ASSERT_FALSE(der.empty());

  PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  ASSERT_NE(certificate, nullptr) << ::GetLastError();
  CERT_INFO& info = *certificate->pCertInfo;
  EXPECT_EQ(nameText(info.Subject), L"CN=Rendalo");
  EXPECT_EQ(nameText(info.Issuer), L"CN=Rendalo");
  EXPECT_STREQ(info.SignatureAlgorithm.pszObjId, szOID_RSA_SHA256RSA);
  EXPECT_STREQ(info.SubjectPublicKeyInfo.Algorithm.pszObjId, szOID_RSA_RSA);
  EXPECT_EQ(::CertGetPublicKeyLength(X509_ASN_ENCODING, &info.SubjectPublicKeyInfo), 2048u);
  EXPECT_EQ(info.cExtension, 0u);

  // The serial is little-endian here: its last byte carries the sign.
  ASSERT_GT(info.SerialNumber.cbData, 0u);
  EXPECT_EQ(info.SerialNumber.pbData[info.SerialNumber.cbData - 1] & 0x80, 0);
  bool nonZero = false;
  for (DWORD i = 0; i < info.SerialNumber.cbData; ++i) nonZero = nonZero || info.SerialNumber.pbData[i] != 0;
  EXPECT_TRUE(nonZero);

  SYSTEMTIME end{};
  ASSERT_TRUE(::FileTimeToSystemTime(&info.NotAfter, &end));
  EXPECT_EQ(end.wYear, 2099);
  EXPECT_EQ(end.wMonth, 12);
  EXPECT_EQ(end.wDay, 31);
  EXPECT_EQ(end.wHour, 23);
  EXPECT_EQ(end.wMinute, 59);
  EXPECT_EQ(end.wSecond, 59);
  // From a day before the start, to the second (the encoding keeps whole seconds).
  const LONGLONG offset =
      static_cast<LONGLONG>(ticksOf(before) - 24 * 60 * 60 * kSecond) - static_cast<LONGLONG>(ticksOf(info.NotBefore));
  EXPECT_LE(offset, static_cast<LONGLONG>(5 * kSecond));
  EXPECT_GE(offset, -static_cast<LONGLONG>(5 * kSecond));

  // Self-signed: the signature verifies with the certificate's own public key.
  EXPECT_TRUE(::CryptVerifyCertificateSignature(0, X509_ASN_ENCODING, certificate->pbCertEncoded,
                                                certificate->cbCertEncoded, &info.SubjectPublicKeyInfo))
      << ::GetLastError();
  ::CertFreeCertificateContext(certificate);
}

TEST_F(CertificateWin, OnlyTheCertificatesOwnKeyMatchesIt) {
  std::string error;
  ASSERT_TRUE(createStoredKey(*store, otherName, &error)) << error;
  const std::string der = certificateFor(name);
  ASSERT_FALSE(der.empty());
  std::string damaged = der;
  damaged.resize(der.size() / 2);

  struct Case {
    std::string keyName;
    std::string der;
    bool matches;
  };
  const Case cases[] = {
      {name, der, true},      {otherName, der, false}, {name + "x", der, false},  // no such key
      {name, damaged, false}, {name, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storedKeyMatches(*store, c.keyName, c.der), c.matches) << c.keyName << " " << c.der.size();
}

TEST_F(CertificateWin, NoCertificateWithoutTheKey) {
  std::string error;
  EXPECT_FALSE(makeSelfSignedCertificate(*store, name + "x", &error));
  EXPECT_EQ(error.rfind("NCryptOpenKey 0x", 0), 0u) << error;
  EXPECT_EQ(error.size(), std::string("NCryptOpenKey 0x").size() + 8) << error;
}

}  // namespace
}  // namespace localsend
