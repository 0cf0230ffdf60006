// SHA-256 through CNG (BCryptCreateHash on the SHA-256 provider, opened once for the
// process and shared by every hash).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "engine/security/hash.h"
#include "engine/security/status_text.h"
#include "base/text.h"

namespace localsend {

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

constexpr ULONG kDigestBytes = 32;

// Opened on first use; C++ runs the initialiser once even when threads race. A failed open is kept
// as null too, so startSha256 then throws on every later call.
BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return BCRYPT_SUCCESS(status) ? opened : nullptr;
  }();
  return provider;
}

BCRYPT_HASH_HANDLE startSha256() {
  BCRYPT_ALG_HANDLE provider = sha256Provider();
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The null object buffer with size 0 lets CNG allocate the hash's memory itself, and
  // BCryptDestroyHash frees it.
  if (provider == nullptr || !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0)))
    throw std::runtime_error("SHA-256 could not start");
  return hash;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->hash = startSha256(); }

Sha256::~Sha256() {
  // The handle is null after a hex() that threw, when there is nothing left to destroy.
  if (state_->hash != nullptr) ::BCryptDestroyHash(state_->hash);
}

void Sha256::add(const void* data, std::uint64_t size) {
  auto* next = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // BCryptHashData takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5
    // GiB becomes 1, 1 and 0.5.
    const ULONG piece = static_cast<ULONG>(std::min<std::uint64_t>(size, 1u << 30));
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, next, piece, 0)))
      throw std::runtime_error("SHA-256 could not take data");
    next += piece;
    size -= piece;
  }
}

std::string Sha256::hex() {
  unsigned char digest[kDigestBytes];
  NTSTATUS status = ::BCryptFinishHash(state_->hash, digest, kDigestBytes, 0);
  // A finished hash takes no more data: the next one starts afresh.
  ::BCryptDestroyHash(state_->hash);
  // Cleared before either throw below can happen, so the destructor does not destroy the same
  // handle twice.
  state_->hash = nullptr;
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("SHA-256 could not finish");
  state_->hash = startSha256();
  return base::hexUpper(std::string_view(reinterpret_cast<const char*>(digest), kDigestBytes));
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.add(bytes);
  return hash.hex();
}

}  // namespace localsend
