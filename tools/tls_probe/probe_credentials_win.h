// Credentials for trying the Schannel channel where no persisted CNG key can be made (as
// under Wine): a throw-away RSA key in a legacy CryptoAPI key container (Microsoft
// Enhanced RSA and AES provider) and a self-signed certificate for it, held by one
// Schannel credential of the given side. The key container goes with the object.
// Header-only, so that test programs take it without linking the probe.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/security/hash.h"
#include "engine/security/schannel_credentials_win.h"
#include "engine/security/status_text.h"

namespace tls_probe {

class ProbeCredentials {
 public:
  // Nothing (with error set) when the key, the certificate or the credential cannot be had.
  static std::unique_ptr<ProbeCredentials> make(bool client, std::string* error);
  ~ProbeCredentials() {
    credentials_.reset();
    if (container_.empty()) return;
    HCRYPTPROV gone = 0;
    ::CryptAcquireContextW(&gone, container_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_DELETEKEYSET);
  }
  ProbeCredentials(const ProbeCredentials&) = delete;
  ProbeCredentials& operator=(const ProbeCredentials&) = delete;

  const localsend::TlsCredentials& credentials() const { return *credentials_; }
  // The DER bytes of the certificate these credentials present, and its fingerprint.
  const std::string& certificate() const { return certificate_; }
  std::string fingerprint() const { return localsend::sha256Hex(certificate_); }

 private:
  ProbeCredentials() = default;
  std::wstring container_;
  std::string certificate_;
  std::unique_ptr<localsend::TlsCredentials> credentials_;
};

inline std::unique_ptr<ProbeCredentials> ProbeCredentials::make(bool client, std::string* error) {
  using localsend::statusText;
  auto lastError = [](const char* call) { return statusText(call, ::GetLastError()); };
  static std::atomic<int> made_count{0};
  std::unique_ptr<ProbeCredentials> made(new ProbeCredentials);
  made->container_ =
      L"Ferrolan.TlsProbe." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(++made_count);
  // A container of the same name left behind by a probe that was killed goes first.
  HCRYPTPROV provider = 0;
  ::CryptAcquireContextW(&provider, made->container_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_DELETEKEYSET);
  if (!::CryptAcquireContextW(&provider, made->container_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              CRYPT_NEWKEYSET)) {
    made->container_.clear();
    *error = lastError("CryptAcquireContext");
    return nullptr;
  }
  // Exportable: a system that runs Schannel on another TLS library hands it the key bytes.
  HCRYPTKEY key = 0;
  const bool keyMade = ::CryptGenKey(provider, AT_KEYEXCHANGE, (2048u << 16) | CRYPT_EXPORTABLE, &key);
  if (keyMade) ::CryptDestroyKey(key);
  BYTE name[128];
  DWORD nameSize = sizeof name;
  if (!keyMade ||
      !::CertStrToNameW(X509_ASN_ENCODING, L"CN=Rendalo", CERT_X500_NAME_STR, nullptr, name, &nameSize, nullptr)) {
    *error = lastError(keyMade ? "CertStrToName" : "CryptGenKey");
    ::CryptReleaseContext(provider, 0);
    return nullptr;
  }
  CERT_NAME_BLOB subject{nameSize, name};
  CRYPT_KEY_PROV_INFO keyProvider{};
  keyProvider.pwszContainerName = made->container_.data();
  keyProvider.pwszProvName = const_cast<LPWSTR>(MS_ENH_RSA_AES_PROV_W);
  keyProvider.dwProvType = PROV_RSA_AES;
  keyProvider.dwKeySpec = AT_KEYEXCHANGE;
  CRYPT_ALGORITHM_IDENTIFIER signature{};
  signature.pszObjId = const_cast<LPSTR>(szOID_RSA_SHA256RSA);
  PCCERT_CONTEXT certificate =
      ::CertCreateSelfSignCertificate(provider, &subject, 0, &keyProvider, &signature, nullptr, nullptr, nullptr);
  ::CryptReleaseContext(provider, 0);
  if (certificate == nullptr) {
    *error = lastError("CertCreateSelfSignCertificate");
    return nullptr;
  }
  made->certificate_.assign(reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded);

  SCHANNEL_CRED schannel{};
  schannel.dwVersion = SCHANNEL_CRED_VERSION;
  schannel.cCreds = 1;
  schannel.paCred = &certificate;
  schannel.grbitEnabledProtocols =
      client ? SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT : SP_PROT_TLS1_2_SERVER | SP_PROT_TLS1_3_SERVER;
  schannel.dwFlags = client ? SCH_USE_STRONG_CRYPTO | SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION
                            : SCH_USE_STRONG_CRYPTO | SCH_CRED_NO_SYSTEM_MAPPER;
  auto context = std::make_unique<localsend::TlsCredentials::Context>();
  static wchar_t package[] = L"Microsoft Unified Security Protocol Provider";
  TimeStamp expiry{};
  SECURITY_STATUS status =
      ::AcquireCredentialsHandleW(nullptr, package, client ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND, nullptr,
                                  &schannel, nullptr, nullptr, &context->handle, &expiry);
  ::CertFreeCertificateContext(certificate);
  if (status != SEC_E_OK) {
    *error = statusText("AcquireCredentialsHandle", static_cast<unsigned long>(status));
    return nullptr;
  }
  context->acquired = true;
  made->credentials_ = std::make_unique<localsend::TlsCredentials>(std::move(context), client, false);
  return made;
}

}  // namespace tls_probe
