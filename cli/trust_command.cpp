// "ferrolan-cli trust add|list|remove": the trusted mark on the devices remembered in
// known-devices.json in the data folder, which "receive --accept-trusted" lets send
// without asking. Registered in main.cpp's command table.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/device_lookup.h"
#include "cli/display_text.h"
#include "cli/trust_lookup.h"
#include "engine/core/file_time.h"
#include "engine/send/known_devices.h"

namespace ferrolan_cli {
namespace {

// "2027-01-05" (UTC); a day is what a person needs to tell entries apart.
std::string dayText(std::int64_t seconds) { return localsend::isoTimeText({seconds, 0}).substr(0, 10); }

// Names a device in the result lines. The fingerprint's start goes with the name because several
// devices may share a name.
std::string described(const localsend::KnownDevice& entry) {
  return (entry.alias.empty() ? std::string("a device not seen yet") : "\"" + shownName(entry.alias) + "\"") +
         " (fingerprint " + shownName(entry.fingerprint.substr(0, kFingerprintListed)) + ")";
}

// Makes the folder first, as it may not exist yet. An error there is not reported by itself, since
// the write that follows shows whether the folder can be used. The result is an exit code, which
// callers check before they print success.
int save(const localsend::KnownDevices& known, const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (known.save(folder)) return kExitOk;
  return fail((folder / localsend::kKnownDevicesFileName).string() + " could not be written; nothing was changed");
}

int list(const localsend::KnownDevices& known) {
  bool any = false;
  for (const localsend::KnownDevice& entry : known.entries()) {
    if (!entry.trusted) continue;
    any = true;
    std::string line = (entry.alias.empty() ? std::string("(not seen yet)") : shownName(entry.alias)) + "  " +
                       shownName(entry.fingerprint.substr(0, kFingerprintListed)) + "  ";
    // 0 stands for no send so far, as with a device trusted before its first one; put through
    // dayText it would read as a day in 1970.
    line += entry.lastUsed > 0 ? "sent to " + dayText(entry.lastUsed) : std::string("never sent to");
    if (entry.trustedAt > 0) line += " · trusted " + dayText(entry.trustedAt);
    printLine(Stream::output, line);
  }
  // Goes to standard error, so that standard output holds nothing but device lines and a script
  // reads an empty list. The exit code is still 0.
  if (!any) printLine(Stream::error, "no device is trusted (\"ferrolan-cli trust add NAME|FINGERPRINT\" trusts one)");
  return kExitOk;
}

}  // namespace

// The digit counts are written out in this text, while trustTarget checks against constants; a
// change to those has to be made here as well.
const char* trustHelp() {
  return R"(usage: ferrolan-cli trust add|list|remove [NAME|FINGERPRINT]

Marks devices as trusted in known-devices.json in the data folder: "ferrolan-cli
receive --accept-trusted" accepts what a trusted device sends without asking and
declines every other device at once. A device is known by its certificate's
fingerprint, never by its name, which any device may take.

actions:
  add NAME|FINGERPRINT     trust a device: a name that "ferrolan-cli send"
                           remembered (it must name one device), a remembered
                           device's fingerprint start (at least 8 hex digits), or
                           a whole fingerprint (64 hex digits), also of a device
                           never sent to, as "ferrolan-cli receive" prints it
  list                     the trusted devices: name, fingerprint start, when it
                           was last sent to and when it was trusted
  remove NAME|FINGERPRINT  trust the device no longer (it stays remembered)

Standard output gets one line per device added, listed or removed.
Exit codes: 0 done (also when the device was trusted already); 1 no such device,
a name or fingerprint start that names several, or a file that could not be
written; 2 bad use.
)";
}

// Bad use is sorted out before the data folder is touched. After that, add and remove change only
// the list in memory until save writes it.
int runTrust(const Arguments& arguments) {
  std::vector<std::string> words;
  std::string error;
  if (!wordsOnly(arguments, &words, &error)) return fail(error, kExitUsage);
  if (words.empty()) return fail("trust needs add, list or remove", kExitUsage);
  const std::string& action = words[0];
  if (action != "add" && action != "list" && action != "remove") {
    return fail("trust takes add, list or remove, not \"" + shownName(action) + "\"", kExitUsage);
  }
  if (action == "list" && words.size() != 1) return fail("trust list takes nothing more", kExitUsage);
  // The action is counted too, so two words mean one device. A name with a space has to be quoted:
  // add My Phone makes three words and is refused.
  if (action != "list" && words.size() != 2) {
    return fail("trust " + action + " takes one device's name or fingerprint", kExitUsage);
  }

  const std::filesystem::path folder = userDataFolder(&error);
  if (folder.empty()) return fail(error);
  localsend::KnownDevices known = localsend::KnownDevices::load(folder);
  // Has to come before the lookup, which reads words[1]; list has no such word.
  if (action == "list") return list(known);

  const bool adding = action == "add";
  // remove looks among trusted entries only, so a name shared with an untrusted device still picks
  // one. add looks at all remembered devices and also takes a whole fingerprint that has no entry.
  const std::optional<std::string> fingerprint =
      trustTarget(known, words[1], {.onlyTrusted = !adding, .allowUnseen = adding}, &error);
  if (!fingerprint) return fail(error);
  if (!adding) {
    // The lookup for remove gives only fingerprints of existing entries, so there is one to
    // dereference. It is copied so that the message does not depend on what distrust does to the
    // entry.
    const localsend::KnownDevice removed = *known.entryFor(*fingerprint);
    known.distrust(*fingerprint);
    if (const int code = save(known, folder); code != kExitOk) return code;
    printLine(Stream::output, "no longer trusted: " + described(removed));
    return kExitOk;
  }
  const bool added = known.trust(*fingerprint, localsend::wallClockNow().seconds);
  const localsend::KnownDevice* entry = known.entryFor(*fingerprint);
  // Comes before added is looked at, because both messages below dereference the entry. No entry
  // after trust means that there was no room for the device.
  if (!entry) {
    return fail("no more devices can be trusted: all " + std::to_string(localsend::kMostKnownDevices) +
                " remembered ones are; remove one first");
  }
  // Nothing changed, so the file is not written again, and repeating an add still ends with 0.
  if (!added) {
    printLine(Stream::output, "trusted already: " + described(*entry));
    return kExitOk;
  }
  const std::string line = "trusted: " + described(*entry);
  // The line is printed only after the write succeeded, so a script that reads it can count on the
  // mark being stored.
  if (const int code = save(known, folder); code != kExitOk) return code;
  printLine(Stream::output, line);
  return kExitOk;
}

}  // namespace ferrolan_cli
