#include "cli/forget_command.h"

#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/device_lookup.h"
#include "cli/display_text.h"
#include "engine/send/known_devices.h"
#include "base/text.h"

namespace ferrolan_cli {

const char* forgetHelp() {
  return R"(usage: ferrolan-cli forget NAME|FINGERPRINT

Forgets the devices remembered under a name (letter case aside), or the one whose
fingerprint begins with FINGERPRINT (at least 4 characters), in known-devices.json
in the data folder. "ferrolan-cli send" remembers every device that answered a send
and refuses a name that later answers with another fingerprint, or a device that
had HTTPS and now offers only plain HTTP; after forget, the next send by that name
takes the device that answers then, and remembers it.

Standard output gets one line per device forgotten.
Exit codes: 0 at least one device was forgotten; 1 none was remembered so, or the
file could not be written; 2 bad use.
)";
}

int runForget(const Arguments& arguments) {
  std::vector<std::string> words;
  std::string error;
  if (!wordsOnly(arguments, &words, &error)) return fail(error, kExitUsage);
  if (words.size() > 1) return fail("forget takes one name or fingerprint", kExitUsage);
  const std::string name = words.empty() ? std::string() : words[0];
  if (base::trimSpace(name).empty()) return fail("forget needs a device's name or fingerprint", kExitUsage);

  const std::filesystem::path folder = userDataFolder(&error);
  if (folder.empty()) return fail(error);
  localsend::KnownDevices known = localsend::KnownDevices::load(folder);
  const std::vector<localsend::KnownDevice> removed = known.forget(name, kShortestFingerprintPrefix);
  if (removed.empty()) {
    return fail("no device is remembered as \"" + shownName(name) + "\" (by name or fingerprint start)");
  }
  if (!known.save(folder)) {
    return fail((folder / localsend::kKnownDevicesFileName).string() + " could not be written; nothing was forgotten");
  }
  for (const localsend::KnownDevice& entry : removed) {
    printLine(Stream::output, "forgot \"" + shownName(entry.alias) + "\" (fingerprint " +
                                  shownName(entry.fingerprint.substr(0, kFingerprintListed)) + ")");
  }
  return kExitOk;
}

}  // namespace ferrolan_cli
