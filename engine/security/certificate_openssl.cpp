/*
 * Makes the device's RSA key and its self-signed certificate with OpenSSL, and checks whether the
 * two belong together. createStoredKey must have saved a key under the name first:
 * makeSelfSignedCertificate and storedKeyMatches each load it afresh from the KeyStore, and
 * nothing is kept between calls. The two making functions write a reason to error when the caller
 * gives a pointer.
 */
#include "engine/security/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "engine/security/openssl_objects.h"
#include "engine/security/random.h"

namespace localsend {

namespace {

constexpr long kOneDay = 24 * 60 * 60;
// The four-digit year is the GeneralizedTime form, which X.509 requires for dates from 2050 on.
constexpr const char* kValidUntil = "20991231235959Z";

// Writes the key as unencrypted PEM, since no cipher or passphrase is given; an empty string means
// failure.
std::string privateKeyPem(EVP_PKEY* key) {
  BIO* memory = BIO_new(BIO_s_mem());
  if (memory == nullptr) return {};
  std::string pem;
  if (PEM_write_bio_PrivateKey(memory, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long size = BIO_get_mem_data(memory, &data);
    if (size > 0) pem.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(memory);  // a memory BIO clears its buffer when freed
  return pem;
}

// 16 random bytes with the top bit clear: positive, and never zero in practice; a zero
// draw is replaced by 1 so the serial is always positive.
bool setRandomSerial(X509* certificate) {
  std::string bytes = randomBytes(16);
  // With the top bit clear the number fits 16 bytes in DER, with no leading zero byte added: 0xC3
  // becomes 0x43.
  bytes[0] = static_cast<char>(bytes[0] & 0x7F);
  BIGNUM* number =
      BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr);
  if (number == nullptr) return false;
  if (BN_is_zero(number)) BN_one(number);
  bool set = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return set;
}

}  // namespace

bool createStoredKey(const KeyStore& store, std::string_view name, std::string* error) {
  KeyHandle key(EVP_RSA_gen(2048));
  if (!key) {
    if (error) *error = openSslFailure("EVP_RSA_gen");
    return false;
  }
  std::string pem = privateKeyPem(key.get());
  if (pem.empty()) {
    if (error) *error = openSslFailure("PEM_write_bio_PrivateKey");
    return false;
  }
  bool saved = store.save(name, pem, error);
  // Wiped whether or not the save worked, as the text holds the private key in the clear.
  OPENSSL_cleanse(pem.data(), pem.size());
  return saved;
}

std::optional<std::string> makeSelfSignedCertificate(const KeyStore& store, std::string_view name, std::string* error) {
  KeyHandle key = loadStoredKey(store, name);
  if (!key) {
    if (error) *error = statusText("PEM_read_bio_PrivateKey", 0);
    return std::nullopt;
  }
  CertificateHandle certificate(X509_new());
  if (!certificate) {
    if (error) *error = openSslFailure("X509_new");
    return std::nullopt;
  }
  X509* cert = certificate.get();
  X509_NAME* subject = X509_get_subject_name(cert);
  if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Rendalo"), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(cert, subject) != 1) {
    if (error) *error = openSslFailure("X509_NAME_add_entry_by_txt");
    return std::nullopt;
  }
  // Version 3, as the system's self-signed certificates are, though no extension is set.
  if (X509_set_version(cert, X509_VERSION_3) != 1 || !setRandomSerial(cert) ||
      X509_gmtime_adj(X509_getm_notBefore(cert), -kOneDay) == nullptr ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), kValidUntil) != 1 || X509_set_pubkey(cert, key.get()) != 1) {
    if (error) *error = openSslFailure("X509_set_pubkey");
    return std::nullopt;
  }
  // Signing comes last because the signature covers the fields set above; the call returns the
  // signature's size, so success is any positive number.
  if (X509_sign(cert, key.get(), EVP_sha256()) <= 0) {
    if (error) *error = openSslFailure("X509_sign");
    return std::nullopt;
  }
  // A null pointer makes i2d_X509 allocate the buffer itself, which is why OPENSSL_free must
  // release it.
  unsigned char* der = nullptr;
  int size = i2d_X509(cert, &der);
  if (size <= 0) {
    if (error) *error = openSslFailure("i2d_X509");
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

bool storedKeyMatches(const KeyStore& store, std::string_view name, std::string_view der) {
  CertificateHandle certificate = certificateFromDer(der);
  if (!certificate) return false;
  KeyHandle key = loadStoredKey(store, name);
  if (!key) return false;
  bool matches = X509_check_private_key(certificate.get(), key.get()) == 1;
  // A mismatch leaves entries in this thread's OpenSSL error queue; they are dropped so that a
  // later failure does not report them.
  ERR_clear_error();
  return matches;
}

}  // namespace localsend
