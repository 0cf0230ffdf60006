// The plug-in's settings as the engine uses them, read from the launcher's "settings"
// object of "initialize" and "settingsChanged". Each value is cleaned here; the
// defaults for empty values (computer name, default receive folder) are applied where
// the values are used.
#pragma once

#include <string>

#include "base/json.h"

namespace localsend {

struct Settings {
  // UTF-8, trimmed, at most 64 bytes, never ending in a broken character.
  // Empty means computerName().
  std::string alias;
  // Environment variables already expanded. Empty means the default receive folder.
  std::u16string folder;
  bool receive = true;
  // Empty means senders are asked for no PIN.
  std::string pin;
  // The setting "networks": "all" allows receiving on public networks too.
  bool receiveOnAllNetworks = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Never fails: a missing or malformed value gives the field's default. Reads only the
// keys "alias", "folder", "receive", "pin" and "networks".
Settings readSettings(const base::Json& settings);

}  // namespace localsend
