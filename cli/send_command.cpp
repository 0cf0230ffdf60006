// "ferrolan-cli send": checks the paths before anything goes over the network, finds
// the device (registering with an address to learn its name and certificate, or
// searching for a name), runs one SendJob, hands it the --pin when the device asks
// for one, and ends with an exit code and a one-line reason for the outcome.
// SIGINT or SIGTERM cancel the send. A device that answered is remembered in the
// data folder; a name that later answers with another certificate is refused.
#include "cli/send_command.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/device_lookup.h"
#include "cli/device_search.h"
#include "cli/display_text.h"
#include "cli/event_lines.h"
#include "cli/path_checks.h"
#include "cli/progress_meter.h"
#include "cli/progress_text.h"
#include "cli/send_options.h"
#include "cli/send_text.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/usable_networks.h"
#include "engine/core/file_time.h"
#include "engine/receive/own_device.h"
#include "engine/send/device_registration.h"
#include "engine/send/known_devices.h"
#include "engine/send/send_job.h"
#include "base/standard_streams.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

using Kind = localsend::SendOutcome::Kind;

constexpr int kSendWakeMilliseconds = 100;
constexpr localsend::SteadyNanos kHalfSecond = localsend::kSecond / 2;
constexpr int kSearchSeconds = 5;
// A device answers one announcer at most every 2 s, and a search announces again at
// 2 s: by this time every device that answers at all has answered once, so a second
// device of the same name cannot be missed when the search ends early on a match.
constexpr localsend::SteadyNanos kLeastSearch = 2500 * localsend::kMillisecond;

// Where the send goes, and the name the device gave itself.
struct Destination {
  localsend::Target target;
  std::string alias;
  std::string fingerprint;  // the one the device gave, proven when the target is HTTPS
};

// Every path named on the command line must be there and readable before anything
// goes over the network: each one that is not gets a line, and the command ends with
// bad use, unless --skip-missing drops them (and something is left to send).
bool checkPaths(SendOptions* options) {
  std::vector<std::u16string> kept;
  bool allGood = true;
  for (const std::u16string& wide : options->outgoing.paths) {
    const std::string path = base::toUtf8(wide);
    const std::string reason = whyNotSendable(path);
    if (reason.empty()) {
      kept.push_back(wide);
    } else if (options->skipMissing) {
      warn("left out " + path + ": " + reason);
    } else {
      warn("cannot send " + path + ": " + reason);
      allGood = false;
    }
  }
  if (!allGood) {
    warn("nothing was sent; --skip-missing sends the rest");
    return false;
  }
  if (kept.empty()) {
    warn("nothing left to send");
    return false;
  }
  options->outgoing.paths = std::move(kept);
  // Found inside a folder, a file that cannot be read is named and left out instead of
  // ending the send halfway.
  options->outgoing.unreadable = localsend::UnreadableFiles::leftOut;
  return true;
}

// The outcome of a send that never started because the device could not be asked.
localsend::SendOutcome notStarted(Kind kind, const SendOptions& options, const std::string& device,
                                  const std::string& error) {
  localsend::SendOutcome outcome;
  outcome.kind = kind;
  outcome.text = options.outgoing.kind == localsend::Outgoing::Kind::text;
  outcome.device = device;
  outcome.error = error;
  return outcome;
}

// The end of the job, handed over from its thread to the command's loop.
class EndSlot {
 public:
  void put(const localsend::SendOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
  }
  std::optional<localsend::SendOutcome> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::optional<localsend::SendOutcome> outcome_;
};

class Sending {
 public:
  Sending(SendOptions options, localsend::DeviceCredentials credentials, bool json)
      : options_(std::move(options)), credentials_(std::move(credentials)), json_(json) {
    own_ = localsend::ownDeviceInfo(aliasToUse(options_.alias), credentials_.identity.fingerprint,
                                    localsend::kDefaultPort);
  }

  int run();

 private:
  // Registers with the address to learn the device's name and certificate. None
  // with the exit code set when it cannot be asked.
  std::optional<Destination> atAddress(int* exitCode);
  // Searches the networks for the one device of the given name or fingerprint.
  std::optional<Destination> byName(int* exitCode);
  localsend::SendOutcome runJob(const Destination& destination, SendFacts* facts);
  // The named devices, narrowed to the --fingerprint prefix when one was given.
  std::vector<localsend::Device> chosen(std::vector<localsend::Device> named) const;
  // Records a send that reached the device in the data folder's known devices.
  void remember(const Destination& destination);
  void drawProgress(const localsend::SendProgress& progress);
  int report(const localsend::SendOutcome& outcome, const SendFacts& facts);

  SendOptions options_;
  const localsend::DeviceCredentials credentials_;
  const bool json_;
  localsend::DeviceInfo own_;
  ProgressMeter meter_;
  std::unique_ptr<DeviceSearch> search_;  // from a search by name to the end
};

std::optional<Destination> Sending::atAddress(int* exitCode) {
  std::string error;
  bool mismatch = false;
  localsend::CancelGroup registering;
  std::optional<localsend::RegisteredDevice> device = localsend::registerWith(
      credentials_.client.get(), options_.host, options_.port, own_, &registering, &error, &mismatch);
  if (!device) {
    const std::string where = options_.host + ":" + std::to_string(options_.port);
    *exitCode = report(notStarted(mismatch ? Kind::wrongDevice : Kind::unreachable, options_, where, error), {});
    return std::nullopt;
  }
  return Destination{device->target, device->info.alias, device->info.fingerprint};
}

std::optional<Destination> Sending::byName(int* exitCode) {
  const std::string& name = options_.deviceName;
  // Checked first: without a usable network nothing may be sent anywhere.
  std::vector<localsend::Network> networks = usableNetworks(false);
  if (networks.empty()) {
    *exitCode = failWithoutNetwork("no usable network to search for \"" + shownName(name) + "\" on",
                                   "FERROLAN_INTERFACES=NAME, or give the device's address instead of its name");
    return std::nullopt;
  }
  // Kept until the command ends, so the port the search announced stays held.
  search_ = std::make_unique<DeviceSearch>(credentials_, own_.alias, networks);
  DeviceSearch& search = *search_;
  if (search.port() != 0) own_.port = search.port();
  const localsend::SteadyNanos start = localsend::steadyNow();
  bool searched = search.run(kSearchSeconds * 1000, [&](const std::vector<localsend::Device>& devices) {
    return localsend::steadyNow() - start >= kLeastSearch && !chosen(devicesNamed(devices, name)).empty();
  });
  if (!searched) {
    *exitCode = fail("stopped while searching for \"" + shownName(name) + "\"; nothing was sent",
                     sendExitCode(Kind::cancelled));
    return std::nullopt;
  }
  const std::vector<localsend::Device> seen = search.devices();
  const std::vector<localsend::Device> named = devicesNamed(seen, name);
  const std::vector<localsend::Device> picked = chosen(named);
  if (picked.empty() && !named.empty()) {
    *exitCode = fail(noneWithFingerprintText(name, options_.fingerprint, named), kExitNoSingleDevice);
    return std::nullopt;
  }
  if (picked.size() != 1) {
    *exitCode = fail(notOneDeviceText(name, picked, seen, kSearchSeconds), kExitNoSingleDevice);
    return std::nullopt;
  }
  std::optional<localsend::Target> target = search.targetFor(picked.front());
  if (!target) {
    *exitCode = report(notStarted(Kind::unreachable, options_, picked.front().info.alias,
                                  "it is on no network of this machine any more"),
                       {});
    return std::nullopt;
  }
  const localsend::KnownDevices known = localsend::KnownDevices::load(userDataFolder());
  const localsend::KnownDeviceCheck check =
      known.check(picked.front().info.alias, picked.front().info.fingerprint, target->https);
  // A name chosen with --fingerprint, or a fingerprint given as the name, says which
  // device is meant; falling back to plain HTTP needs the old entry forgotten first.
  const bool chosenByFingerprint = !options_.fingerprint.empty() || !pickedByAlias(picked.front(), name);
  if (check == localsend::KnownDeviceCheck::plainNow ||
      (check == localsend::KnownDeviceCheck::otherFingerprint && !chosenByFingerprint)) {
    *exitCode = fail(notTheKnownDeviceText(picked.front(), check, known), kExitNotTheKnownDevice);
    return std::nullopt;
  }
  return Destination{*target, picked.front().info.alias, picked.front().info.fingerprint};
}

void Sending::drawProgress(const localsend::SendProgress& progress) {
  const std::string device = shownName(progress.alias, 40);
  switch (progress.phase) {
    case localsend::SendPhase::preparing:
      showStatus(Stream::error, "preparing the files");
      return;
    case localsend::SendPhase::asking:
      showStatus(Stream::error, "asking " + device + "…");
      return;
    case localsend::SendPhase::waitingForPin:
      showStatus(Stream::error, device + " wants a PIN");
      return;
    case localsend::SendPhase::sending:
      break;
  }
  showStatus(Stream::error, progressLine(progress.sentBytes, progress.totalBytes, meter_.speed(),
                                         meter_.secondsLeft(progress.sentBytes, progress.totalBytes)));
}

localsend::SendOutcome Sending::runJob(const Destination& destination, SendFacts* facts) {
  EndSlot end;
  localsend::SendJob job(credentials_.client, destination.target, destination.alias, own_, options_.outgoing,
                         [&end](const localsend::SendOutcome& outcome) { end.put(outcome); });
  const bool drawing = standardErrorIsTerminal();
  bool pinGiven = false;
  bool pinWanted = false;
  bool stopping = false;
  // The device is asked from the first asking until it answers; a PIN asked for
  // starts the wait again, since the device then asks its user anew.
  bool asked = false;
  bool answered = false;
  localsend::SteadyNanos askedSince = 0;
  localsend::SteadyNanos answeredAt = 0;
  std::optional<localsend::SendOutcome> outcome;
  while (!(outcome = end.take())) {
    if (waitForWake(kSendWakeMilliseconds, false) == Wake::stop && !stopping) {
      stopping = true;
      job.cancel();
    }
    std::optional<localsend::SendProgress> progress = job.progress();
    if (!progress) continue;
    const localsend::SteadyNanos now = localsend::steadyNow();
    if (progress->phase == localsend::SendPhase::asking && !asked) {
      asked = true;
      askedSince = now;
    }
    if (progress->phase == localsend::SendPhase::waitingForPin) asked = false;
    if (progress->phase == localsend::SendPhase::sending) {
      if (!answered) answeredAt = now;
      answered = true;
      meter_.add(now, progress->sentBytes);
    }
    if (progress->phase == localsend::SendPhase::waitingForPin && !stopping) {
      if (!pinGiven && !options_.pin.empty() && job.providePin(options_.pin)) {
        pinGiven = true;
      } else if (pinGiven || options_.pin.empty()) {
        // Nobody here can type another PIN: give up rather than wait minutes for one.
        pinWanted = true;
        facts->pinRejected = progress->pinRejected;
        stopping = true;
        job.cancel();
      }
    }
    if (drawing) drawProgress(*progress);
  }
  clearStatus();
  if (pinWanted && outcome->kind == Kind::cancelled) outcome->kind = Kind::pinNotGiven;
  if (asked) {
    const localsend::SteadyNanos waited = (answered ? answeredAt : localsend::steadyNow()) - askedSince;
    facts->waitedSeconds =
        static_cast<std::uint64_t>(std::max<localsend::SteadyNanos>(waited + kHalfSecond, 0) / localsend::kSecond);
  }
  facts->answered = answered || outcome->sentBytes > 0;
  return *outcome;
}

int Sending::report(const localsend::SendOutcome& outcome, const SendFacts& facts) {
  for (const std::string& line : skippedLines(outcome.skipped)) warn(line);
  const int code = sendExitCode(outcome.kind, !outcome.skipped.empty() && !options_.skipMissing);
  std::string sentence = sendOutcomeText(outcome, facts);
  if (!outcome.skipped.empty()) {
    sentence += "; " + std::to_string(outcome.skipped.size()) +
                (outcome.skipped.size() == 1 ? " item was" : " items were") + " left out";
  }
  if (json_) printEvent(sendOutcomeLine(outcome));
  if ((code == kExitOk || code == kExitPartial) && !json_) {
    printLine(Stream::output, sentence);
  } else {
    warn(sentence);
  }
  return code;
}

std::vector<localsend::Device> Sending::chosen(std::vector<localsend::Device> named) const {
  return options_.fingerprint.empty() ? named : withFingerprintPrefix(named, options_.fingerprint);
}

// Read again just before writing, so a send that ran beside this one keeps its entry
// unless both wrote at the same moment.
void Sending::remember(const Destination& destination) {
  const std::filesystem::path folder = userDataFolder();
  if (folder.empty() || destination.fingerprint.empty()) return;
  localsend::KnownDevices known = localsend::KnownDevices::load(folder);
  known.remember(destination.alias, destination.fingerprint, destination.target.https,
                 localsend::wallClockNow().seconds);
  if (!known.save(folder)) {
    warn("the device was not remembered: " + (folder / localsend::kKnownDevicesFileName).string() +
         " could not be written");
  }
}

int Sending::run() {
  int exitCode = kExitFailed;
  std::optional<Destination> destination = options_.deviceName.empty() ? atAddress(&exitCode) : byName(&exitCode);
  if (!destination) return exitCode;
  SendFacts facts;
  const localsend::SendOutcome outcome = runJob(*destination, &facts);
  if (localsend::sendReachedDevice(outcome.kind)) remember(*destination);
  return report(outcome, facts);
}

}  // namespace

int sendExitCode(Kind kind, bool leftOut) {
  if (kind == Kind::sent && leftOut) return kExitPartial;
  if (kind == Kind::sent || kind == Kind::textDelivered) return kExitOk;
  return 10 + static_cast<int>(kind);
}

const char* sendHelp() {
  return R"(usage: ferrolan-cli send [options] DEVICE PATH...
       ferrolan-cli send [options] DEVICE --text TEXT

Sends files and folders, or a text, to a LocalSend device. DEVICE is an IPv4
address with an optional :PORT (default 53317), or a device's name or the start
of its fingerprint (at least 4 characters), found by searching the usable networks
for up to 5 seconds; exactly one device must answer to it. A device given by its
address is first asked over HTTPS (over plain HTTP when it serves no TLS there) for
its name and the certificate the send must find again. SIGINT or SIGTERM cancel.

Every device that answered a send is remembered in known-devices.json in the data
folder (its name, fingerprint and whether it was reached over HTTPS), like SSH's
known hosts. A send by name is refused (exit code 4, nothing sent) when the name
now answers with another fingerprint than the one remembered, or when a device
reached over HTTPS before now offers only plain HTTP: another device may be using
its name. If it is the device you mean, choose it with --fingerprint, or forget
the old one with "ferrolan-cli forget NAME|FINGERPRINT" and send again.

Every PATH must exist and be readable, or nothing is sent (exit code 2). Items
inside folders that cannot be sent (special files, files that cannot be read,
links to folders, folders that cannot be listed, empty folders) are left out and named on standard error; the
rest is sent and the exit code is 5, or 0 with --skip-missing.

A search by name takes the usable networks: the interfaces with hardware behind
them (or wireless) that are up and have an IPv4 address, or exactly those that
FERROLAN_INTERFACES=NAME[,NAME...] names (set to the empty text: none). With no
usable network the command names each interface it saw and why it was left out.

options:
  --pin PIN       the PIN to give when the device asks for one; without it (or
                  when it is wrong) the send stops with the pinNotGiven code
  --alias NAME    the name the device sees (default: the name kept in the data
                  folder, an adjective and a fruit chosen once)
  --text TEXT     send this text (not empty, at most 64 KB) instead of files;
                  "--text -" reads it from standard input (one final line end
                  dropped)
  --fingerprint PREFIX
                  with a name: send to the device of that name whose fingerprint
                  begins with PREFIX (at least 4 characters), also when the name
                  was remembered with another fingerprint (a device that fell
                  back to plain HTTP must be forgotten first)
  --skip-missing  leave out paths that are missing or unreadable, send the rest
  --json          the JSON outcome line even when standard output is a terminal
  --verbose       the engine's log lines too, on standard error
  --              ends the options (for paths that begin with "-")

On a terminal standard output gets one readable line when the send succeeded;
otherwise (or with --json) it gets one JSON line at the end:
  {"event":"outcome","kind":K,"device":ALIAS,"text":B,"files":N,"bytes":N,
   "error":E,"sentBytes":N,"skipped":N}
where bytes is the size of what was asked for, sentBytes what actually went and
skipped the count of items left out. Standard error gets a progress bar (on a
terminal) and the reason for every outcome that is not a success.
Exit codes: 0 sent or textDelivered; 1 no identity or credentials, or no usable
network to search on; 2 bad use or a path that cannot be sent; 3 no single device
answered to the name; 4 the device answering to the name is not the one remembered
(another fingerprint, or plain HTTP where it had HTTPS); 5 sent, but items were
left out (named on standard error; 0 instead with --skip-missing); otherwise
10 + the kind's number: 12 declined, 13 busy, 14 noAnswer, 15 pinNotGiven,
16 tooManyPins, 17 unreachable, 18 wrongDevice, 19 interrupted, 20 cancelled,
21 nothingToSend, 22 tooSoon, 23 noRoom, 24 tooManyFiles.
)";
}

int runSend(const Arguments& arguments) {
  installStopSignals();
  SendOptions options;
  std::string error;
  if (!parseSendOptions(arguments, &options, &error)) return fail(error, kExitUsage);
  if (options.textFromInput) {
    // Typed, not piped: say how the text ends, or the command seems to hang.
    if (standardInputIsTerminal())
      warn(std::string("type the text, then ") + endOfInputKeys() + " on a line of its own");
    if (!readSendText(base::readStandardInput, &options.outgoing.text, &error)) return fail(error, kExitUsage);
  }
  const bool json = options.json || !standardOutputIsTerminal();
  if (options.outgoing.kind == localsend::Outgoing::Kind::files && !checkPaths(&options)) return kExitUsage;

  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error, kExitFailed);
  Sending sending(std::move(options), std::move(*credentials), json);
  return sending.run();
}

}  // namespace ferrolan_cli
