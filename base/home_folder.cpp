/*
 * Tests only the first character of each candidate, and treats an empty passwordHome as having no
 * entry.
 */
#include "base/home_folder.h"

namespace base {

std::string homeFolderOf(std::string_view home, const std::function<std::string()>& passwordHome) {
  if (home.starts_with('/')) return std::string(home);
  std::string fromDatabase = passwordHome ? passwordHome() : std::string();
  return fromDatabase.starts_with('/') ? fromDatabase : std::string();
}

}  // namespace base
