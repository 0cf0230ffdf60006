// The settings file the launcher's settings page would keep: one JSON object, read at
// start and again after it was edited, made with {} when it is missing.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace ferrolan_term {

// False (and why, in the host's language) when the file cannot be read or made, or
// holds no JSON object.
bool loadSettings(const std::string& file, std::string_view locale, base::Json* settings, std::string* error);

}  // namespace ferrolan_term
