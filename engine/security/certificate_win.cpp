// Not yet on Windows: no key is made and no certificate signed (CNG, CertCreateSelfSignCertificate); each call fails with that reason.
#include "engine/security/certificate.h"

namespace localsend {
namespace {

constexpr const char* kNotBuilt = "device keys and certificates are not built for Windows yet";

}  // namespace

bool createStoredKey(const KeyStore&, std::string_view, std::string* error) {
  if (error) *error = kNotBuilt;
  return false;
}

std::optional<std::string> makeSelfSignedCertificate(const KeyStore&, std::string_view, std::string* error) {
  if (error) *error = kNotBuilt;
  return std::nullopt;
}

bool storedKeyMatches(const KeyStore&, std::string_view, std::string_view) { return false; }

}  // namespace localsend
