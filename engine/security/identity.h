// The device identity: an RSA key in the per-user key store, a self-signed certificate
// for it, and the certificate's SHA-256 fingerprint by which peers know this device.
// Made once at engine start and kept across runs through two files in the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace localsend {

// Every key this system makes is named with this prefix; no other key is ever deleted.
inline constexpr const char* kKeyNamePrefix = "Rendalo.LocalSend.";

struct Identity {
  std::string certificate;  // DER bytes of the device certificate
  std::string keyName;      // the key store's name of its private key
  std::string fingerprint;  // 64 upper-case hexadecimal digits, SHA-256 of certificate
  bool created = false;     // this start made a new key and certificate
};

// Loads the identity named by identity.key and identity.der in folder, or makes a new
// one (deleting a stale key of ours). Nothing, with error set, when no identity can be had.
std::optional<Identity> loadOrCreateIdentity(const std::filesystem::path& folder, std::string* error);

}  // namespace localsend
