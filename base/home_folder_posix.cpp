/*
 * Supplies homeFolderOf with the process's HOME and the password entry of its effective user.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/home_folder.h"

namespace base {

std::string passwordDatabaseHome() {
  const passwd* user = ::getpwuid(::geteuid());
  return user == nullptr || user->pw_dir == nullptr ? std::string() : std::string(user->pw_dir);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  // A string_view must not be built from a null pointer, so an unset HOME becomes an empty view.
  return homeFolderOf(home == nullptr ? std::string_view() : std::string_view(home), passwordDatabaseHome);
}

}  // namespace base
