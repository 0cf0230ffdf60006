// The settings file (ferrolan-term's settings.json, the launcher's settings object):
// its text read as JSON the way loadSettings reads it, then through readSettings.
// Whatever it holds gives settings within their rules: an alias of well-formed UTF-8,
// trimmed, at most 64 bytes; a trimmed PIN; a folder that is the given text when it
// names no variable (the environment is emptied first, so none is set) and one under
// HOME for "~". Written back as a settings object and read again, they stay the same.
//   cmake --build --preset fuzz --target settings_fuzz   (then run it on tools/fuzz/corpus/settings)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/settings.h"
#include "base/text.h"
#include "tools/fuzz/fuzz_words.h"

namespace {

using fuzzing::check;

constexpr const char* kHome = "/home/fuzz";

bool namesNothing(std::string_view folder) { return folder.find_first_of("$%~") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clearenv();
  setenv("HOME", kHome, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<base::Json> file = base::Json::parse(text);
  if (!file || !file->isObject()) return 0;
  const localsend::Settings settings = localsend::readSettings(*file);

  check(settings.alias.size() <= 64, "alias is at most 64 bytes");
  check(base::cleanUtf8(settings.alias) == settings.alias, "alias is well-formed UTF-8");
  check(base::trimSpace(settings.alias) == settings.alias, "alias is trimmed");
  check(base::trimSpace(settings.pin) == settings.pin, "PIN is trimmed");

  const std::string given = base::trimSpace(file->get("folder").str());
  const std::string folder = base::toUtf8(settings.folder);
  if (namesNothing(given)) check(folder == given, "a folder that names no variable is kept as given");
  if (given == "~" || given.starts_with("~/")) check(folder.starts_with(kHome), "\"~\" is HOME");

  base::Json written = base::Json::makeObject({
      {"alias", settings.alias},
      {"receive", settings.receive},
      {"pin", settings.pin},
      {"networks", settings.receiveOnAllNetworks ? "all" : "private"},
  });
  // A folder made by expanding a variable is written as the plain path it became.
  if (namesNothing(folder)) written.set("folder", folder);
  std::optional<base::Json> again = base::Json::parse(written.dump());
  check(again.has_value(), "written settings are JSON");
  localsend::Settings reread = localsend::readSettings(*again);
  if (!namesNothing(folder)) reread.folder = settings.folder;
  check(reread == settings, "settings written and read again stay the same");
  return 0;
}
