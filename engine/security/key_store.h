// The per-user key store: one folder private to the user ($XDG_DATA_HOME/rendalo/keys,
// mode 0700) with one PEM file per key, named by the key's name, mode 0600. The device
// identity keeps its private key here so that no private key lies in the data folder.
// On Windows the system's key storage provider keeps the keys, persisted under their
// names: there the store has no folder (folder() is empty) and no key passes as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace localsend {

// The user's data home: $XDG_DATA_HOME when absolute, else ~/.local/share from an
// absolute $HOME or the user's entry in the password database; none without either.
// The key store lies below it, and so must every data folder whose identity keeps
// its key there.
std::optional<std::filesystem::path> userDataHome();

class KeyStore {
 public:
  // Makes the folder when missing. Nothing (with error set; error may be null) when it
  // cannot be made or is not private to this user.
  static std::optional<KeyStore> open(std::string* error);

  // A name is a single file name: not empty, no "/" and no NUL, not "." or "..".
  // Names come from the data folder, so they must never reach outside the store.
  static bool validName(std::string_view name);

  // Writes the key whole under a temporary name, then moves it into place.
  bool save(std::string_view name, std::string_view pem, std::string* error) const;
  // The key's PEM text, or nothing when there is no such key or it cannot be read.
  std::optional<std::string> load(std::string_view name) const;
  // True when a key file of that name was deleted.
  bool remove(std::string_view name) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit KeyStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace localsend
