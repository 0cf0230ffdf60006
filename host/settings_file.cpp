/*
 * Makes sure the settings file exists, reads it whole, and hands the result on only once it has
 * parsed as a JSON object. On each failure the caller's settings stay as they were and only the
 * error text is set.
 */
#include "host/settings_file.h"

#include <filesystem>
#include <system_error>

#include "base/small_files.h"

namespace ferrolan_term {
namespace {

constexpr std::uint64_t kMostSettingsBytes = 1 << 20;

}  // namespace

bool loadSettings(const std::string& file, base::Json* settings, std::string* error) {
  const std::filesystem::path path(file);
  std::error_code failed;
  if (!std::filesystem::exists(path, failed)) {
    // The result is not looked at, since a bare file name has an empty parent; the write that
    // follows decides.
    std::filesystem::create_directories(path.parent_path(), failed);
    if (!base::writeReplacing(path, "{}\n")) {
      *error = "cannot make the settings file " + file;
      return false;
    }
  }
  std::string text;
  if (!base::readSmallFile(path, kMostSettingsBytes, &text)) {
    *error = "cannot read the settings file " + file;
    return false;
  }
  std::string why;
  std::optional<base::Json> read = base::Json::parse(text, &why);
  if (!read || !read->isObject()) {
    *error = "the settings file " + file + " holds no JSON object" + (read ? "" : " (" + why + ")");
    return false;
  }
  *settings = *read;
  return true;
}

}  // namespace ferrolan_term
