// The device key's side of the Microsoft Software Key Storage Provider, shared by the
// key store, the certificate and the TLS credentials on Windows.
#pragma once

#include <windows.h>
#include <ncrypt.h>

#include <string>
#include <string_view>

#include "base/wide_win.h"

namespace localsend {

// The provider's name of a key is the UTF-16 form of our key name, nothing added: the
// TLS credentials name the same key in the certificate's key-provider information.
inline std::wstring providerKeyName(std::string_view name) { return base::wide(name); }

// A handle of the key storage provider or of one of its keys, freed on leaving scope.
class ProviderObject {
 public:
  ProviderObject() = default;
  ProviderObject(const ProviderObject&) = delete;
  ProviderObject& operator=(const ProviderObject&) = delete;
  ~ProviderObject() {
    if (handle_ != 0) ::NCryptFreeObject(handle_);
  }
  NCRYPT_HANDLE* out() { return &handle_; }
  NCRYPT_HANDLE get() const { return handle_; }
  // The handle is no longer ours (NCryptDeleteKey frees the key it deletes).
  void release() { handle_ = 0; }

 private:
  NCRYPT_HANDLE handle_ = 0;
};

}  // namespace localsend
