// "ferrolan-cli send": registers with the device to learn its name and certificate,
// runs one SendJob, hands it the --pin when the device asks for one, and ends with an
// exit code and a one-line reason for the outcome. SIGINT or SIGTERM cancel the send.
#include "cli/send_command.h"

#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/event_lines.h"
#include "engine/receive/own_device.h"
#include "cli/stop_signals.h"
#include "engine/http/address.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "engine/send/device_registration.h"
#include "engine/send/send_job.h"
#include "sdk/text.h"

namespace ferrolan_cli {
namespace {

using Kind = localsend::SendOutcome::Kind;

constexpr int kWakeMilliseconds = 100;
constexpr int kBarWidth = 30;

struct SendOptions {
  std::string host;
  int port = localsend::kDefaultPort;
  std::string pin;
  std::string alias = "ferrolan-cli";
  localsend::Outgoing outgoing;
};

// "A.B.C.D" or "A.B.C.D:PORT"; names are never looked up.
bool parseDestination(const std::string& text, SendOptions* options) {
  std::string host = text;
  std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    options->port = std::stoi(digits);
    if (options->port < 1 || options->port > 65535) return false;
  }
  if (localsend::parseAddress(host) == 0) return false;
  options->host = host;
  return true;
}

bool parseSendOptions(const Arguments& arguments, SendOptions* options, std::string* error) {
  bool haveText = false;
  bool haveDestination = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--pin" || argument == "--alias" || argument == "--text") {
      if (i + 1 >= arguments.size()) {
        *error = argument + " needs a value";
        return false;
      }
      const std::string& value = arguments[++i];
      if (argument == "--pin") options->pin = value;
      if (argument == "--alias") options->alias = value;
      if (argument == "--text") {
        haveText = true;
        options->outgoing.kind = localsend::Outgoing::Kind::text;
        options->outgoing.text = value;
      }
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
      *error = "unknown option " + argument;
      return false;
    } else if (!haveDestination) {
      if (!parseDestination(argument, options)) {
        *error = "\"" + argument + "\" is not an IPv4 address with an optional :PORT";
        return false;
      }
      haveDestination = true;
    } else {
      options->outgoing.paths.push_back(rendalo::toWide(argument));
    }
  }
  if (!haveDestination) {
    *error = "no address to send to";
    return false;
  }
  if (haveText == !options->outgoing.paths.empty()) {
    *error = "give either paths or --text TEXT";
    return false;
  }
  if (options->alias.empty()) {
    *error = "--alias needs a name";
    return false;
  }
  return true;
}

// How the command line says an outcome in one line of English.
std::string reasonFor(const localsend::SendOutcome& outcome, bool pinRejected) {
  const std::string& device = outcome.device;
  std::string reason;
  switch (outcome.kind) {
    case Kind::sent:
      reason = device + " took " + std::to_string(outcome.files) + (outcome.files == 1 ? " file" : " files");
      break;
    case Kind::textDelivered: reason = device + " got the text"; break;
    case Kind::declined: reason = device + " declined: they said no"; break;
    case Kind::busy: reason = device + " is busy: it is receiving something else"; break;
    case Kind::noAnswer: reason = "no answer from " + device + ": nobody accepted in 3 minutes"; break;
    case Kind::pinNotGiven:
      reason = "not sent to " + device + ": it wants a PIN" +
               (pinRejected ? ", and the one given was wrong" : ", give it with --pin");
      break;
    case Kind::tooManyPins: reason = device + " says too many PINs were wrong; wait a while"; break;
    case Kind::unreachable: reason = "could not reach " + device + ": is LocalSend still open there?"; break;
    case Kind::wrongDevice:
      reason = "not sent to " + device + ": another device is there now; nothing was sent, to be safe";
      break;
    case Kind::interrupted:
      reason = "not all sent: " + std::to_string(outcome.files) +
               " went, then it stopped (cancelled there, or the network dropped)";
      break;
    case Kind::cancelled: reason = "cancelled"; break;
    case Kind::nothingToSend: reason = "nothing to send"; break;
    case Kind::tooSoon:
      reason = outcome.text ? device + " just got a text; wait a few seconds"
                            : device + " just said no; wait a moment";
      break;
    case Kind::noRoom:
      reason = "no room on " + device + ": not enough space there, or where it saves cannot be reached";
      break;
    case Kind::tooManyFiles: reason = device + " takes fewer files at once; send them in a few goes"; break;
  }
  if (!outcome.error.empty()) reason += " (" + outcome.error + ")";
  return reason;
}

rendalo::Json outcomeLine(const localsend::SendOutcome& outcome) {
  rendalo::Json line = rendalo::Json::makeObject({{"event", "outcome"}});
  line.set("kind", localsend::sendOutcomeKindName(outcome.kind));
  line.set("device", outcome.device);
  line.set("text", outcome.text);
  line.set("files", outcome.files);
  line.set("bytes", outcome.bytes);
  line.set("error", outcome.error);
  return line;
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

void drawProgress(const localsend::SendProgress& progress) {
  static const char* const kPhases[] = {"preparing", "asking", "waiting for a PIN", "sending"};
  std::string line = "\r";
  if (progress.phase != localsend::SendPhase::sending || progress.totalBytes == 0) {
    line += kPhases[static_cast<int>(progress.phase)];
  } else {
    std::uint64_t done = std::min(progress.sentBytes, progress.totalBytes);
    int filled = static_cast<int>(done * kBarWidth / progress.totalBytes);
    line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    line += std::to_string(done * 100 / progress.totalBytes) + "% " + megabytes(done) + " of " +
            megabytes(progress.totalBytes) + ", " + megabytes(static_cast<std::uint64_t>(progress.rate)) + "/s";
  }
  line += "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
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

}  // namespace

int sendExitCode(Kind kind) {
  if (kind == Kind::sent || kind == Kind::textDelivered) return kExitOk;
  return 10 + static_cast<int>(kind);
}

const char* sendHelp() {
  return R"(usage: ferrolan-cli send [options] ADDRESS[:PORT] PATH...
       ferrolan-cli send [options] ADDRESS[:PORT] --text TEXT

Sends files and folders, or a text, to the LocalSend device at ADDRESS (an IPv4
address; PORT defaults to 53317). It first registers with the device over HTTPS
(over plain HTTP when the device serves no TLS there) to learn its name and the
certificate the send must find again. SIGINT or SIGTERM cancel the send.

options:
  --pin PIN      the PIN to give when the device asks for one; without it (or
                 when it is wrong) the send stops with the pinNotGiven code
  --alias NAME   the name the device sees (default: ferrolan-cli)
  --text TEXT    send this text instead of files

Standard output gets one line at the end:
  {"event":"outcome","kind":K,"device":ALIAS,"text":B,"files":N,"bytes":N,"error":E}
Standard error gets a progress bar (on a terminal) and a one-line reason.
Exit codes: 0 sent or textDelivered; 1 no identity or credentials; 2 bad use;
otherwise 10 + the kind's number: 12 declined, 13 busy, 14 noAnswer,
15 pinNotGiven, 16 tooManyPins, 17 unreachable, 18 wrongDevice, 19 interrupted,
20 cancelled, 21 nothingToSend, 22 tooSoon, 23 noRoom, 24 tooManyFiles.
)";
}

int runSend(const Arguments& arguments) {
  installStopSignals();
  SendOptions options;
  std::string error;
  if (!parseSendOptions(arguments, &options, &error)) return fail(error, kExitUsage);

  std::optional<localsend::DeviceCredentials> deviceCredentials = loadDeviceCredentials(&error);
  if (!deviceCredentials) return fail(error, kExitFailed);
  std::shared_ptr<const localsend::TlsCredentials> credentials = deviceCredentials->client;
  const localsend::DeviceInfo own =
      localsend::ownDeviceInfo(options.alias, deviceCredentials->identity.fingerprint, localsend::kDefaultPort);

  bool mismatch = false;
  localsend::CancelGroup registering;
  std::optional<localsend::RegisteredDevice> device = localsend::registerWith(
      credentials.get(), options.host, options.port, own, &registering, &error, &mismatch);
  if (!device) {
    localsend::SendOutcome outcome;
    outcome.kind = mismatch ? Kind::wrongDevice : Kind::unreachable;
    outcome.text = options.outgoing.kind == localsend::Outgoing::Kind::text;
    outcome.device = options.host + ":" + std::to_string(options.port);
    outcome.error = error;
    printEvent(outcomeLine(outcome));
    std::fprintf(stderr, "ferrolan-cli: %s\n", reasonFor(outcome, false).c_str());
    return sendExitCode(outcome.kind);
  }

  EndSlot end;
  localsend::SendJob job(credentials, device->target, device->info.alias, own, options.outgoing,
                         [&end](const localsend::SendOutcome& outcome) { end.put(outcome); });
  const bool drawing = standardErrorIsTerminal();
  bool pinGiven = false;
  bool pinWanted = false;
  bool pinRejected = false;
  bool stopping = false;
  std::optional<localsend::SendOutcome> outcome;
  while (!(outcome = end.take())) {
    if (waitForWake(kWakeMilliseconds, false) == Wake::stop && !stopping) {
      stopping = true;
      job.cancel();
    }
    std::optional<localsend::SendProgress> progress = job.progress();
    if (!progress) continue;
    if (progress->phase == localsend::SendPhase::waitingForPin && !stopping) {
      if (!pinGiven && !options.pin.empty() && job.providePin(options.pin)) {
        pinGiven = true;
      } else if (pinGiven || options.pin.empty()) {
        // Nobody here can type another PIN: give up rather than wait minutes for one.
        pinWanted = true;
        pinRejected = progress->pinRejected;
        stopping = true;
        job.cancel();
      }
    }
    if (drawing) drawProgress(*progress);
  }
  if (drawing) std::fputs("\r\x1b[K", stderr);

  if (pinWanted && outcome->kind == Kind::cancelled) outcome->kind = Kind::pinNotGiven;
  printEvent(outcomeLine(*outcome));
  std::fprintf(stderr, "ferrolan-cli: %s\n", reasonFor(*outcome, pinRejected).c_str());
  return sendExitCode(outcome->kind);
}

}  // namespace ferrolan_cli
