// The device key as a persisted RSA 2048 key of the Microsoft Software Key Storage Provider, and its certificate from
// CertCreateSelfSignCertificate.
#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>

#include <vector>

#include "engine/security/certificate.h"
#include "engine/security/cng_key_win.h"
#include "engine/security/status_text.h"
#include "base/text.h"

namespace localsend {

namespace {

constexpr DWORD kKeyBits = 2048;
constexpr DWORD kEncodedNameBytes = 256;
// FILETIME counts in 100 ns steps, 10,000,000 a second, so a day is 864,000,000,000 of them; the
// ULL keeps the product in 64 bits.
constexpr ULONGLONG kOneDayIn100ns = 24ULL * 60 * 60 * 10'000'000;

bool openProvider(ProviderObject* provider, std::string* error) {
  const SECURITY_STATUS status = ::NCryptOpenStorageProvider(provider->out(), MS_KEY_STORAGE_PROVIDER, 0);
  if (status == ERROR_SUCCESS) return true;
  if (error) *error = statusText("NCryptOpenStorageProvider", static_cast<unsigned long>(status));
  return false;
}

// NCRYPT_SILENT_FLAG makes the provider fail rather than show a window when the key would need
// one.
bool openKey(const ProviderObject& provider, const std::wstring& keyName, ProviderObject* key, std::string* error) {
  const SECURITY_STATUS status = ::NCryptOpenKey(provider.get(), key->out(), keyName.c_str(), 0, NCRYPT_SILENT_FLAG);
  if (status == ERROR_SUCCESS) return true;
  if (error) *error = statusText("NCryptOpenKey", static_cast<unsigned long>(status));
  return false;
}

// The certificate's context, freed on leaving scope.
class CertificateContext {
 public:
  explicit CertificateContext(PCCERT_CONTEXT context) : context_(context) {}
  CertificateContext(const CertificateContext&) = delete;
  CertificateContext& operator=(const CertificateContext&) = delete;
  ~CertificateContext() {
    if (context_ != nullptr) ::CertFreeCertificateContext(context_);
  }
  PCCERT_CONTEXT get() const { return context_; }

 private:
  PCCERT_CONTEXT context_;
};

// The current UTC time less 24 hours, so a peer whose clock runs somewhat behind still finds the
// certificate already valid.
SYSTEMTIME oneDayAgo() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined so that the subtraction borrows across them; a day in 100 ns
  // steps is more than the low half can hold.
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart -= kOneDayIn100ns;
  FILETIME then{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME start{};
  ::FileTimeToSystemTime(&then, &start);
  return start;
}

}  // namespace

// Builds the key in three steps: create it under its name, set its length, finalise it. It can be
// used only after the last step. With no overwrite flag, a name already in the provider makes the
// create call fail and leaves the old key as it is. The provider keeps the key itself, so the
// KeyStore object goes unused and only its static name check is called.
bool createStoredKey(const KeyStore&, std::string_view name, std::string* error) {
  if (!KeyStore::validName(name)) {
    if (error) *error = "not a key name";
    return false;
  }
  ProviderObject provider;
  if (!openProvider(&provider, error)) return false;
  const std::wstring keyName = providerKeyName(name);
  ProviderObject key;
  // No export policy is set: the private key never leaves the provider.
  SECURITY_STATUS status =
      ::NCryptCreatePersistedKey(provider.get(), key.out(), NCRYPT_RSA_ALGORITHM, keyName.c_str(), 0, 0);
  if (status != ERROR_SUCCESS) {
    if (error) *error = statusText("NCryptCreatePersistedKey", static_cast<unsigned long>(status));
    return false;
  }
  const char* failedCall = nullptr;
  DWORD bits = kKeyBits;
  // The length can only be set before NCryptFinalizeKey; afterwards the key's size is fixed.
  status = ::NCryptSetProperty(key.get(), NCRYPT_LENGTH_PROPERTY, reinterpret_cast<PBYTE>(&bits), sizeof bits, 0);
  if (status != ERROR_SUCCESS) {
    failedCall = "NCryptSetProperty";
  } else {
    status = ::NCryptFinalizeKey(key.get(), NCRYPT_SILENT_FLAG);
    if (status != ERROR_SUCCESS) failedCall = "NCryptFinalizeKey";
  }
  if (failedCall == nullptr) return true;
  if (error) *error = statusText(failedCall, static_cast<unsigned long>(status));
  // The half-made key goes; a key that was never finalised is only freed.
  if (::NCryptDeleteKey(key.get(), NCRYPT_SILENT_FLAG) == ERROR_SUCCESS) key.release();
  return false;
}

std::optional<std::string> makeSelfSignedCertificate(const KeyStore&, std::string_view name, std::string* error) {
  ProviderObject provider;
  if (!openProvider(&provider, error)) return std::nullopt;
  std::wstring keyName = providerKeyName(name);
  ProviderObject key;
  if (!openKey(provider, keyName, &key, error)) return std::nullopt;

  BYTE encodedName[kEncodedNameBytes];
  // Goes in as the buffer's size, 256, and comes back as the length of the encoded name, which
  // subject then uses.
  DWORD encodedNameSize = sizeof encodedName;
  if (!::CertStrToNameW(X509_ASN_ENCODING, L"CN=Rendalo", CERT_X500_NAME_STR, nullptr, encodedName, &encodedNameSize,
                        nullptr)) {
    if (error) *error = statusText("CertStrToName", ::GetLastError());
    return std::nullopt;
  }
  // Holds only a pointer into encodedName, so that array must live until the certificate is made.
  CERT_NAME_BLOB subject{encodedNameSize, encodedName};

  // Whoever loads the certificate later finds its private key by this name.
  CRYPT_KEY_PROV_INFO keyProvider{};
  keyProvider.pwszContainerName = keyName.data();
  keyProvider.pwszProvName = const_cast<LPWSTR>(MS_KEY_STORAGE_PROVIDER);

  CRYPT_ALGORITHM_IDENTIFIER signature{};
  signature.pszObjId = const_cast<LPSTR>(szOID_RSA_SHA256RSA);

  SYSTEMTIME validFrom = oneDayAgo();
  SYSTEMTIME validTo{};
  validTo.wYear = 2099;
  validTo.wMonth = 12;
  validTo.wDay = 31;
  validTo.wHour = 23;
  validTo.wMinute = 59;
  validTo.wSecond = 59;

  // The serial is the system's choice; no extension is added.
  CertificateContext certificate(
      ::CertCreateSelfSignCertificate(key.get(), &subject, 0, &keyProvider, &signature, &validFrom, &validTo, nullptr));
  if (certificate.get() == nullptr) {
    if (error) *error = statusText("CertCreateSelfSignCertificate", ::GetLastError());
    return std::nullopt;
  }
  // The length is passed because DER may contain zero bytes; the copy is made before the context's
  // destructor frees the bytes.
  return std::string(reinterpret_cast<const char*>(certificate.get()->pbCertEncoded), certificate.get()->cbCertEncoded);
}

// Compares public keys only: the certificate's against the one exported from the stored key, so
// the private key is never used. Bytes that do not parse, a bad name or a key that cannot be
// opened all give false. The MAXDWORD limit keeps the size intact in the cast to DWORD.
bool storedKeyMatches(const KeyStore&, std::string_view name, std::string_view der) {
  if (!KeyStore::validName(name) || der.empty() || der.size() > MAXDWORD) return false;
  CertificateContext certificate(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (certificate.get() == nullptr) return false;

  ProviderObject provider;
  ProviderObject key;
  if (!openProvider(&provider, nullptr) || !openKey(provider, providerKeyName(name), &key, nullptr)) return false;

  // The first call, with no buffer, only reports the size needed; the second fills the buffer.
  DWORD size = 0;
  if (!::CryptExportPublicKeyInfo(key.get(), 0, X509_ASN_ENCODING, nullptr, &size) || size == 0) return false;
  // CERT_PUBLIC_KEY_INFO holds pointers into the same buffer: keep it pointer-aligned.
  std::vector<ULONG_PTR> buffer((size + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR));
  // With 8-byte pointers, a size of 294 bytes gives (294 + 7) / 8 = 37 elements, which is 296
  // bytes.
  auto* stored = reinterpret_cast<PCERT_PUBLIC_KEY_INFO>(buffer.data());
  if (!::CryptExportPublicKeyInfo(key.get(), 0, X509_ASN_ENCODING, stored, &size)) return false;
  return ::CertComparePublicKeyInfo(X509_ASN_ENCODING, &certificate.get()->pCertInfo->SubjectPublicKeyInfo, stored) !=
         FALSE;
}

}  // namespace localsend
