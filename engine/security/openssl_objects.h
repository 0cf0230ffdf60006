// Owning handles for the OpenSSL objects of this folder and the readers that make them
// from the key store and from DER bytes. Included only by the *_openssl.cpp files and the
// benchmarks' plain OpenSSL reference.
#pragma once

#include <openssl/err.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/security/key_store.h"
#include "engine/security/status_text.h"

namespace localsend {

// Our order of TLS 1.3 suites: AES-128-GCM decrypts fastest where AES instructions exist.
inline constexpr char kTls13Suites[] = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificateHandle = std::unique_ptr<X509, CertificateFree>;

// The oldest error of the thread's OpenSSL queue (0 when empty) in the status shape,
// and the queue emptied so that it never leaks into a later call's report.
inline std::string openSslFailure(std::string_view call) {
  unsigned long status = ERR_peek_error();
  ERR_clear_error();
  return statusText(call, status);
}

inline KeyHandle loadStoredKey(const KeyStore& store, std::string_view name) {
  auto pem = store.load(name);
  if (!pem) return nullptr;
  BIO* memory = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  KeyHandle key;
  if (memory != nullptr) {
    key.reset(PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr));
    BIO_free(memory);
  }
  OPENSSL_cleanse(pem->data(), pem->size());
  ERR_clear_error();
  return key;
}

inline CertificateHandle certificateFromDer(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  CertificateHandle certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
  ERR_clear_error();
  return certificate;
}

// The TLS library's side of a TlsCredentials: one SSL_CTX per side.
struct TlsContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

class TlsCredentials;
SSL_CTX* sslContextOf(const TlsCredentials& credentials);
// The client's last session with the device named by key, with a reference for the
// caller, or null. Sessions are remembered as the server hands them out.
SSL_SESSION* rememberedSession(const TlsCredentials& credentials, const std::string& key);

}  // namespace localsend
