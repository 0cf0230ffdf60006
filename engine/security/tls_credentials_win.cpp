// The credentials of the TLS channel on Schannel: one SSPI credential per side holding the
// device certificate, whose key-provider property names the persisted CNG key.
#include "engine/security/schannel_credentials_win.h"

#include "engine/security/status_text.h"
#include "base/text.h"

namespace localsend {

TlsCredentials::TlsCredentials(std::unique_ptr<Context> context, bool client, bool tls12Only)
    : context_(std::move(context)), client_(client), tls12Only_(tls12Only) {}

TlsCredentials::~TlsCredentials() = default;

namespace {

constexpr DWORD kServerFlags = SCH_USE_STRONG_CRYPTO | SCH_CRED_NO_SYSTEM_MAPPER;
constexpr DWORD kClientFlags = SCH_USE_STRONG_CRYPTO | SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
static_assert(kServerFlags == 0x400002 && kClientFlags == 0x400018);

// SSL 3.0, TLS 1.0 and TLS 1.1 stay off; TLS 1.2 and 1.3 stay on.
constexpr DWORD kServerDisabled = SP_PROT_SSL3_SERVER | SP_PROT_TLS1_0_SERVER | SP_PROT_TLS1_1_SERVER;
constexpr DWORD kClientDisabled = SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
static_assert(kServerDisabled == 0x150 && kClientDisabled == 0x2A0);

// Statuses by which a system without the newer credential structure refuses it.
bool olderStructureNeeded(SECURITY_STATUS status) {
  return status == SEC_E_UNSUPPORTED_FUNCTION || status == SEC_E_INTERNAL_ERROR || status == SEC_E_UNKNOWN_CREDENTIALS;
}

// The certificate context of the identity, its key-provider property naming the
// persisted key, which is how Schannel finds the private key.
PCCERT_CONTEXT deviceCertificate(const Identity& identity) {
  PCCERT_CONTEXT certificate =
      ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(identity.certificate.data()),
                                     static_cast<DWORD>(identity.certificate.size()));
  if (certificate == nullptr) return nullptr;
  std::u16string container = base::toWide(identity.keyName);
  std::u16string provider = base::toWide("Microsoft Software Key Storage Provider");
  CRYPT_KEY_PROV_INFO keyProvider{};
  keyProvider.pwszContainerName = reinterpret_cast<LPWSTR>(container.data());
  keyProvider.pwszProvName = reinterpret_cast<LPWSTR>(provider.data());
  keyProvider.dwProvType = 0;
  keyProvider.dwFlags = 0;
  keyProvider.dwKeySpec = 0;
  if (!::CertSetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, 0, &keyProvider)) {
    ::CertFreeCertificateContext(certificate);
    return nullptr;
  }
  return certificate;
}

SECURITY_STATUS acquire(bool client, void* structure, CredHandle* handle) {
  static wchar_t package[] = L"Microsoft Unified Security Protocol Provider";
  TimeStamp expiry{};
  return ::AcquireCredentialsHandleW(nullptr, package, client ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND, nullptr,
                                     structure, nullptr, nullptr, handle, &expiry);
}

SECURITY_STATUS acquireTls12And13(bool client, PCCERT_CONTEXT* certificate, CredHandle* handle) {
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols = client ? kClientDisabled : kServerDisabled;
  SCH_CREDENTIALS credentials{};
  credentials.dwVersion = SCH_CREDENTIALS_VERSION;
  credentials.cCreds = 1;
  credentials.paCred = certificate;
  credentials.dwFlags = client ? kClientFlags : kServerFlags;
  credentials.cTlsParameters = 1;
  credentials.pTlsParameters = &parameters;
  return acquire(client, &credentials, handle);
}

SECURITY_STATUS acquireTls12(bool client, PCCERT_CONTEXT* certificate, CredHandle* handle) {
  SCHANNEL_CRED credentials{};
  credentials.dwVersion = SCHANNEL_CRED_VERSION;
  credentials.cCreds = 1;
  credentials.paCred = certificate;
  credentials.grbitEnabledProtocols = client ? SP_PROT_TLS1_2_CLIENT : SP_PROT_TLS1_2_SERVER;
  credentials.dwFlags = client ? kClientFlags : kServerFlags;
  return acquire(client, &credentials, handle);
}

}  // namespace

std::unique_ptr<TlsCredentials> acquireCredentials(const Identity& identity, bool client, std::string* error,
                                                   TlsVersions versions, TlsSuites) {
  PCCERT_CONTEXT certificate = deviceCertificate(identity);
  if (certificate == nullptr) {
    if (error) *error = statusText("CertCreateCertificateContext", ::GetLastError());
    return nullptr;
  }
  auto context = std::make_unique<TlsCredentials::Context>();
  // Asked for TLS 1.2 alone, the older structure is the one that says so.
  SECURITY_STATUS status = SEC_E_UNSUPPORTED_FUNCTION;
  if (versions == TlsVersions::tls12And13) status = acquireTls12And13(client, &certificate, &context->handle);
  bool tls12Only = false;
  if (status != SEC_E_OK && olderStructureNeeded(status)) {
    status = acquireTls12(client, &certificate, &context->handle);
    tls12Only = status == SEC_E_OK;
  }
  // The credential holds its own reference to the certificate.
  ::CertFreeCertificateContext(certificate);
  if (status != SEC_E_OK) {
    if (error) *error = statusText("AcquireCredentialsHandle", static_cast<unsigned long>(status));
    return nullptr;
  }
  context->acquired = true;
  return std::make_unique<TlsCredentials>(std::move(context), client, tls12Only);
}

}  // namespace localsend
