// The user's home folder, one rule for every program of the project: HOME when it is
// an absolute path, else the password database's entry for this user. A relative or
// empty HOME is not a home (a path made from it would depend on the current folder).
// Only the rule itself is portable: Windows programs take their folders from the system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace base {

// The rule: home when it is absolute, else what passwordHome gives (asked only then)
// when that is absolute; empty when neither is.
std::string homeFolderOf(std::string_view home, const std::function<std::string()>& passwordHome);

// This user's home folder as the password database has it (POSIX); empty when there
// is no entry.
std::string passwordDatabaseHome();

// The rule applied to this process's HOME and the password database (POSIX).
std::string homeFolder();

}  // namespace base
