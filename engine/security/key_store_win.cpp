// Not yet on Windows: the persisted CNG key store is not built; it cannot be opened, so no identity is made and the engine does not start.
#include "engine/security/key_store.h"

namespace localsend {
namespace {

constexpr const char* kNotBuilt = "the key store is not built for Windows yet";

}  // namespace

std::optional<std::filesystem::path> userDataHome() { return std::nullopt; }

std::optional<KeyStore> KeyStore::open(std::string* error) {
  if (error) *error = kNotBuilt;
  return std::nullopt;
}

bool KeyStore::validName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool KeyStore::save(std::string_view, std::string_view, std::string* error) const {
  if (error) *error = kNotBuilt;
  return false;
}

std::optional<std::string> KeyStore::load(std::string_view) const { return std::nullopt; }

bool KeyStore::remove(std::string_view) const { return false; }

}  // namespace localsend
