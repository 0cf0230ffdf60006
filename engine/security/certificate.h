// The device's RSA key and self-signed certificate, made and checked without the key
// ever leaving the key store: callers name the key, the OpenSSL side reads it from the
// store itself. Used by the device identity.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/security/key_store.h"

namespace localsend {

// Makes a new RSA 2048 key and saves it in the store under name.
bool createStoredKey(const KeyStore& store, std::string_view name, std::string* error);

// The DER bytes of a new certificate for the stored key: subject and issuer CN=Rendalo,
// sha256WithRSAEncryption, valid from 24 hours ago to 2099-12-31 23:59:59 UTC, a random
// positive serial, no extensions.
std::optional<std::string> makeSelfSignedCertificate(const KeyStore& store, std::string_view name, std::string* error);

// True when der is a certificate and the stored key of that name is its private key.
bool storedKeyMatches(const KeyStore& store, std::string_view name, std::string_view der);

}  // namespace localsend
