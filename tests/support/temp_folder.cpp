/*
 * Makes a folder with a random name under the system's temporary path and removes it with all its
 * content when the object dies. Tests fill it through write and get bytes back through read, both
 * without newline conversion. widePath turns a path into UTF-16 for code that takes such text.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "base/text.h"

namespace testing_support {

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("ferrolan-test-" + std::to_string(random()) + std::to_string(random()));
    std::error_code error;
    // False without an error when the name is already taken, so a folder made by someone else is
    // never adopted; another name is tried, up to 100 times.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

// Everything here reports through error codes, since a destructor must not throw; what cannot be
// removed is left behind.
TempFolder::~TempFolder() {
  std::error_code error;
  // Tests may leave read-only folders behind; make them writable again first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // A folder is visited before it is entered, so the added rights let the walk go down into it.
    // Links are passed over because permissions would change their target, perhaps outside this
    // folder.
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   error);
  }
  // The walk yields only what lies inside, so the top folder is done separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path TempFolder::write(std::string_view relative, std::string_view content) const {
  // An absolute path here would replace path_ and write outside the folder.
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("could not write " + file.string());
  return file;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TempFolder::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string widePath(const std::filesystem::path& path) {
#ifdef _WIN32
  // wchar_t has 16 bits on Windows, so each unit is copied as it is, surrogates included.
  const std::wstring native = path.wstring();
  return std::u16string(native.begin(), native.end());
#else
  return base::toWide(path.string());
#endif
}

}  // namespace testing_support
