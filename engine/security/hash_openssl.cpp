#include "engine/security/hash.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

#include "base/text.h"

namespace localsend {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

namespace {

// Fetched once for the process and kept: given EVP_sha256() instead, OpenSSL 3 looks
// the implementation up again, under its store's lock, at the start of every hash
// (each received file, each peer certificate).
const EVP_MD* sha256Method() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  return fetched != nullptr ? fetched : EVP_sha256();
}

void startSha256(EVP_MD_CTX* context) {
  if (EVP_DigestInit_ex(context, sha256Method(), nullptr) != 1) throw std::runtime_error("SHA-256 could not start");
}

// The digest a call made, as text; ok is that call's verdict.
std::string digestText(bool ok, const unsigned char* digest, unsigned int size) {
  if (!ok || size != 32) throw std::runtime_error("SHA-256 could not finish");
  return base::hexUpper(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string finishSha256(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  bool ok = EVP_DigestFinal_ex(context, digest, &size) == 1;
  return digestText(ok, digest, size);
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) throw std::bad_alloc();
  startSha256(state_->context);
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::add(const void* data, std::uint64_t size) {
  // An empty piece is skipped, so its pointer may be null.
  if (size != 0 && EVP_DigestUpdate(state_->context, data, size) != 1)
    throw std::runtime_error("SHA-256 could not take data");
}

std::string Sha256::hex() {
  std::string text = finishSha256(state_->context);
  startSha256(state_->context);
  return text;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  bool ok = EVP_Digest(bytes.data(), bytes.size(), digest, &size, sha256Method(), nullptr) == 1;
  return digestText(ok, digest, size);
}

}  // namespace localsend
