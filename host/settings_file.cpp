/*
 * Reads one JSON object from disk into the caller's settings, first writing an empty one if the
 * file is absent, so a first start takes the same read and parse path as later ones. The old
 * settings stay untouched on every failure.
 */
#include "host/settings_file.h"

#include <filesystem>
#include <system_error>

#include "base/small_files.h"
#include "host/language.h"

namespace ferrolan_term {
namespace {

constexpr std::uint64_t kMostSettingsBytes = 1 << 20;

}  // namespace

bool loadSettings(const std::string& file, std::string_view locale, base::Json* settings, std::string* error) {
  const std::filesystem::path path(file);
  std::error_code failed;
  if (!std::filesystem::exists(path, failed)) {
    // The outcome is not checked: a bare file name has an empty parent path and needs no folder.
    std::filesystem::create_directories(path.parent_path(), failed);
    if (!base::writeReplacing(path, "{}\n")) {
      *error = pick(locale, "无法创建设置文件 ", "cannot make the settings file ") + file;
      return false;
    }
  }
  std::string text;
  if (!base::readSmallFile(path, kMostSettingsBytes, &text)) {
    *error = pick(locale, "无法读取设置文件 ", "cannot read the settings file ") + file;
    return false;
  }
  std::string why;
  std::optional<base::Json> read = base::Json::parse(text, &why);
  // Valid JSON of another kind, such as [1], is refused too, but without a parse reason in
  // brackets.
  if (!read || !read->isObject()) {
    *error = pick(locale, "设置文件 ", "the settings file ") + file +
             pick(locale, " 里不是一个 JSON 对象", " holds no JSON object") + (read ? "" : " (" + why + ")");
    return false;
  }
  *settings = *read;
  return true;
}

}  // namespace ferrolan_term
