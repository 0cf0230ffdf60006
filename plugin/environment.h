// What the settings need to know about the machine: environment variables inside a
// folder setting, and the computer's name that stands for an empty alias.
// On Linux:
// - "%NAME%" (the launcher's own form), "$NAME" and "${NAME}" are expanded, and so is
//   a leading "~" alone or before "/" (from $HOME); "~user" is not.
// - A variable that is not set keeps its text exactly as written; values are not
//   expanded again.
// - The computer name is the host name (gethostname); "Linux" when there is none.
// - The program's own path is /proc/self/exe; empty when it cannot be read.
#pragma once

#include <filesystem>
#include <string>

namespace localsend {

// A text with none of the forms above comes back unchanged, unit for unit.
std::u16string expandEnvironment(const std::u16string& text);

// Well-formed UTF-8 and never empty; not cut to the alias length.
std::string computerName();

// The full path of the running program's own file.
std::filesystem::path programPath();

}  // namespace localsend
