// The per-user key store on Windows: the Microsoft Software Key Storage Provider holds each key, persisted under its
// key name.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#include <ncrypt.h>

#include "engine/security/cng_key_win.h"
#include "engine/security/key_store.h"
#include "engine/security/status_text.h"
#include "base/text.h"

namespace localsend {

namespace {

SECURITY_STATUS openProvider(ProviderObject* provider) {
  return ::NCryptOpenStorageProvider(provider->out(), MS_KEY_STORAGE_PROVIDER, 0);
}

}  // namespace

std::optional<std::filesystem::path> userDataHome() {
  PWSTR path = nullptr;
  std::optional<std::filesystem::path> home;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr &&
      path[0] != L'\0')
    home = std::filesystem::path(path);
  ::CoTaskMemFree(path);
  return home;
}

std::optional<KeyStore> KeyStore::open(std::string* error) {
  ProviderObject provider;
  const SECURITY_STATUS status = openProvider(&provider);
  if (status != ERROR_SUCCESS) {
    if (error) *error = statusText("NCryptOpenStorageProvider", static_cast<unsigned long>(status));
    return std::nullopt;
  }
  // The provider is opened again by each operation; the store has no folder of its own.
  return KeyStore(std::filesystem::path());
}

bool KeyStore::validName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Keys never leave the provider as text: they are made, used and checked inside it
// (certificate_win.cpp), so there is no key text to save or load here.
bool KeyStore::save(std::string_view, std::string_view, std::string* error) const {
  if (error) *error = "the key storage provider takes no key text";
  return false;
}

std::optional<std::string> KeyStore::load(std::string_view) const { return std::nullopt; }

bool KeyStore::remove(std::string_view name) const {
  if (!validName(name)) return false;
  ProviderObject provider;
  if (openProvider(&provider) != ERROR_SUCCESS) return false;
  ProviderObject key;
  const std::wstring keyName = providerKeyName(name);
  if (::NCryptOpenKey(provider.get(), key.out(), keyName.c_str(), 0, NCRYPT_SILENT_FLAG) != ERROR_SUCCESS) return false;
  if (::NCryptDeleteKey(key.get(), NCRYPT_SILENT_FLAG) != ERROR_SUCCESS) return false;
  key.release();
  return true;
}

}  // namespace localsend
