/*
 * Loads the device identity from two small files in the data folder and checks it against the key
 * store, or makes a new key, certificate and pair of files when that check fails. The key comes
 * first because the certificate is made from it, and the files come last, so a failure on the way
 * leaves only the new key to remove. The fingerprint is computed from the certificate bytes on
 * both paths and is not stored.
 */
#include "engine/security/identity.h"

#include <fstream>
#include <system_error>

#include "engine/security/certificate.h"
#include "engine/security/hash.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"
#include "base/small_files.h"

namespace localsend {

namespace {

constexpr std::size_t kLargestIdentityFile = 64 * 1024;

// A file that cannot be read (or is implausibly large) counts as empty.
std::string readWhole(const std::filesystem::path& file) {
  std::string bytes;
  return base::readSmallFile(file, kLargestIdentityFile, &bytes) ? bytes : std::string();
}

bool writeWhole(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// The search may match only at position 0, which makes it a prefix test; an empty name, as from an
// unreadable file, fails it.
bool ourKeyName(const std::string& name) { return name.rfind(kKeyNamePrefix, 0) == 0; }

}  // namespace

std::optional<Identity> loadOrCreateIdentity(const std::filesystem::path& folder, std::string* error) {
  // The error can be ignored because a folder that is still missing makes the writes below fail,
  // and that is reported.
  std::error_code ignored;
  std::filesystem::create_directory(folder, ignored);

  auto store = KeyStore::open(nullptr);
  if (!store) {
    if (error) *error = "no key storage provider";
    return std::nullopt;
  }

  Identity identity;
  identity.keyName = readWhole(folder / "identity.key");
  identity.certificate = readWhole(folder / "identity.der");

  // A pair whose certificate is damaged or does not belong to the stored key would
  // give a server that can never complete a handshake: such a pair is replaced too.
  bool loaded = !identity.keyName.empty() && !identity.certificate.empty() &&
                storedKeyMatches(*store, identity.keyName, identity.certificate);
  if (!loaded) {
    // The name was read from a file, so without the prefix test a changed file could delete
    // another program's key.
    if (ourKeyName(identity.keyName)) store->remove(identity.keyName);

    identity.keyName = std::string(kKeyNamePrefix) + newGuidText();
    if (!createStoredKey(*store, identity.keyName, error)) return std::nullopt;
    auto certificate = makeSelfSignedCertificate(*store, identity.keyName, error);
    if (!certificate) {
      store->remove(identity.keyName);
      return std::nullopt;
    }
    identity.certificate = std::move(*certificate);
    if (!writeWhole(folder / "identity.key", identity.keyName) ||
        !writeWhole(folder / "identity.der", identity.certificate)) {
      // Without both files the next start could not load this key, and it would stay in the store
      // unused.
      store->remove(identity.keyName);
      if (error) *error = "the identity could not be saved in the data folder";
      return std::nullopt;
    }
    identity.created = true;
  }
  identity.fingerprint = sha256Hex(identity.certificate);
  return identity;
}

}  // namespace localsend
