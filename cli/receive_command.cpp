// "ferrolan-cli receive": one Receiver with this user's device identity, listening on
// the given addresses or every usable network, and a Discovery beside it that
// announces the receiver and answers other devices' announcements, so LocalSend apps
// nearby see it. Requests are taken with --accept, taken from trusted devices and
// declined from all others at once with --accept-trusted, asked on the terminal, or
// declined at once when there is no terminal to ask on. Stopped by SIGINT or SIGTERM.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/desktop_notifier.h"
#include "cli/device_names.h"
#include "cli/path_checks.h"
#include "cli/receive_options.h"
#include "cli/receive_report.h"
#include "cli/secret_file.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/trust_lookup.h"
#include "cli/usable_networks.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/send/known_devices.h"
#include "engine/service/service.h"

namespace ferrolan_cli {
namespace {

// The longest loop() waits before it looks at rounds and progress again, so a progress line is
// redrawn about four times a second.
constexpr int kReceiveWakeMilliseconds = 250;
constexpr localsend::SteadyNanos kTickInterval = localsend::kSecond;
constexpr localsend::SteadyNanos kNetworkInterval = 5 * localsend::kSecond;
constexpr int kStopWaitMilliseconds = 2000;

using Answer = ListeningFacts::Answer;

// Terminal answers: "y" or "yes" accepts the waiting request, anything else declines it.
void answerFromLine(localsend::Receiver& receiver, const std::string& line) {
  std::optional<localsend::IncomingRequest> pending = receiver.pendingRequest();
  // A line typed while no request waits is dropped, so an early "y" does not accept a later
  // request.
  if (!pending) return;
  // " YES " counts as "yes"; an empty line is neither word, so Enter alone declines.
  std::string word = base::asciiLower(base::trimSpace(line));
  receiver.answer(pending->id, word == "y" || word == "yes");
}

// The running command: what it was told, and the engine it drives.
class Receiving {
 public:
  Receiving(const ReceiveOptions& options, localsend::DeviceCredentials credentials, std::string alias,
            std::u16string folder, bool json)
      : options_(options),
        credentials_(std::move(credentials)),
        alias_(std::move(alias)),
        folder_(std::move(folder)),
        answer_(options.accept              ? Answer::accept
                : options.acceptTrusted     ? Answer::trusted
                : standardInputIsTerminal() ? Answer::ask
                                            : Answer::decline),
        report_(json) {}

  // Listens and runs until a stop signal; the exit code.
  int run(std::vector<localsend::Network> fixedNetworks);

 private:
  void start();
  void onRequest(const localsend::IncomingRequest& request);
  // --accept-trusted: empty for a trusted sender, else what the sender is answered.
  std::string refusal(const localsend::Offer& offer);
  localsend::PassInput passInput() const;
  // Reports a new port or new addresses (not a first pass that found no port).
  void onListening(const localsend::PassResult& pass);
  std::vector<localsend::Network> currentNetworks() const {
    return fixedNetworks_.empty() ? usableNetworks(true) : fixedNetworks_;
  }
  void loop();

  const ReceiveOptions& options_;
  const localsend::DeviceCredentials credentials_;
  const std::string alias_;
  const std::u16string folder_;
  const Answer answer_;
  ReceiveReport report_;
  DesktopNotifier notifier_;                       // outlives the engine, whose callbacks tell it
  std::vector<localsend::Network> fixedNetworks_;  // from --address; empty: the usable ones
  std::unique_ptr<localsend::Service> engine_;
  std::atomic<bool> networksChanged_{false};
  SeenDeviceNames seenNames_;  // for the shell completions of send
};

void Receiving::start() {
  // The engine as this command drives it: its own loop plans the rounds (a tick each
  // second, a pass every 5 s after the first, made here); the receiver is told again
  // only when the listening changed, since nothing it is told changes meanwhile; the
  // discovery gets only the usable networks, as --address may name others.
  localsend::ServiceOptions options;
  options.preferredPort = options_.port;
  options.listenOn = localsend::ServiceOptions::ListenOn::receivingNetworks;
  options.discoveryNetworks = localsend::ServiceOptions::DiscoveryNetworks::usableOnly;
  options.configure = localsend::ServiceOptions::Configure::onListeningChange;
  options.announceReceiving = true;
  options.rounds.tickInterval = kTickInterval;
  options.rounds.passInterval = kNetworkInterval;
  options.passInput = [this] { return passInput(); };
  options.listeningChanged = [this](const localsend::PassResult& pass) { onListening(pass); };
  options.interfacesChanged = [this] { networksChanged_ = true; };
  localsend::ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [this](const localsend::IncomingRequest& request) { onRequest(request); };
  callbacks.textMessage = [this](const localsend::TextMessage& text) {
    seenNames_.add(text.sender.alias);
    report_.text(text);
    notifier_.text(text);
  };
  callbacks.receiveOutcome = [this](const localsend::ReceiveOutcome& outcome) {
    report_.outcome(outcome);
    notifier_.outcome(outcome);
  };
  callbacks.deviceRegistered = [this](const localsend::DeviceInfo& info, const std::string& address, bool verified) {
    seenNames_.add(info.alias);
    report_.registered(info, address, verified, localsend::steadyNow());
  };
  if (answer_ == Answer::trusted) {
    callbacks.offerRefusal = [this](const localsend::Offer& offer) { return refusal(offer); };
  }
  engine_ = std::make_unique<localsend::Service>(credentials_, std::move(callbacks), std::move(options));
}

std::string Receiving::refusal(const localsend::Offer& offer) {
  // Read for every offer, so that "ferrolan-cli trust" takes effect on a receiver that
  // runs in the background without restarting it.
  const localsend::KnownDevices known = localsend::KnownDevices::load(userDataFolder());
  if (offerTrusted(known, offer)) return std::string();
  report_.declinedUntrusted(offer, localsend::steadyNow());
  return kOnlyTrustedMessage;
}

void Receiving::onRequest(const localsend::IncomingRequest& request) {
  seenNames_.add(request.sender.alias);
  report_.request(request);
  switch (answer_) {
    case Answer::accept:
    case Answer::trusted:  // only offers from trusted devices get this far
      engine_->receiver().answer(request.id, true);
      break;
    case Answer::ask:
      report_.ask();
      break;
    case Answer::decline:
      // Nobody can type an answer: the sender hears no at once instead of waiting minutes.
      engine_->receiver().answer(request.id, false);
      report_.declinedWithoutTerminal(request, localsend::steadyNow());
      break;
  }
}

localsend::PassInput Receiving::passInput() const {
  localsend::PassInput input;
  // The one part that can change while the command runs; the rest is fixed at start.
  input.networks = currentNetworks();
  input.alias = alias_;
  input.pin = options_.pin;
  input.folder = folder_;
  input.reserve = options_.reserve;
  return input;
}

void Receiving::onListening(const localsend::PassResult& pass) {
  ListeningFacts facts;
  facts.alias = alias_;
  facts.port = pass.port;
  facts.askedPort = options_.port;
  facts.addresses = pass.addresses;
  facts.fingerprint = credentials_.identity.fingerprint;
  facts.folder = base::toUtf8(folder_);
  facts.announced = !pass.discoveryNetworks.empty();
  facts.pin = !options_.pin.empty();
  facts.answer = answer_;
  report_.listening(facts);
}

int Receiving::run(std::vector<localsend::Network> fixedNetworks) {
  fixedNetworks_ = std::move(fixedNetworks);
  start();
  if (engine_->networkPass().port == 0) {
    std::string where;
    for (const localsend::Network& network : currentNetworks())
      where += (where.empty() ? "" : ", ") + network.addressText;
    engine_.reset();
    return fail("could not listen on " + where + " at any port from " + std::to_string(options_.port) +
                " to 53320 (another receiver may hold them)");
  }
  localsend::sweepPartialFiles(folder_);

  // The watch only hurries the next network pass; without it one still runs every 5 s.
  std::string unwatched;
  engine_->watchInterfaces(&unwatched);
  loop();
  keepDeviceNames(seenNames_.take());  // those seen since the loop's last round
  engine_->stopWatching();

  engine_->receiver().stopReceiving(kStopWaitMilliseconds);
  engine_.reset();
  report_.leftOutLines(localsend::kNever);  // those of the window that ran
  report_.stopped();
  return kExitOk;
}

void Receiving::loop() {
  const localsend::SteadyNanos started = localsend::steadyNow();
  engine_->scheduleRounds(started + kTickInterval, started + kNetworkInterval);
  bool watchInput = answer_ == Answer::ask;
  std::string input;
  for (;;) {
    Wake wake = waitForWake(kReceiveWakeMilliseconds, watchInput);
    if (wake == Wake::stop) break;
    if (wake == Wake::input) {
      if (!readInput(&input)) watchInput = false;
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        questionAnswered();
        answerFromLine(engine_->receiver(), input.substr(0, end));
      }
    }
    const localsend::SteadyNanos now = localsend::steadyNow();
    const localsend::RoundPlan plan = engine_->planRound(now, networksChanged_.exchange(false));
    if (plan.tick) engine_->receiver().tick();
    report_.progress(engine_->receiver().progress(), localsend::steadyNow(), plan.tick);
    report_.leftOutLines(now);
    if (plan.pass) engine_->networkPass();
    keepDeviceNames(seenNames_.take());
  }
}

}  // namespace

// The text repeats the defaults, the port range and the JSON forms by hand, so a change to
// ReceiveOptions, parseReceiveOptions() or the event lines has to be made here too.
const char* receiveHelp() {
  return R"(usage: ferrolan-cli receive [options]

Runs a LocalSend receiver until SIGINT or SIGTERM (exit code 0). It announces
itself on the usable networks and answers other devices' searches, so LocalSend
apps nearby list it.

options:
  --folder DIR        where received files go (default: the download folder); made
                      when missing, and refused at start when it takes no files
  --pin PIN           senders must give this PIN
  --pin-file FILE     senders must give the PIN on the file's first line; the
                      file must be private to its owner (chmod 600)
  --alias NAME        the name other devices see (default: an adjective and a
                      fruit, chosen once and kept in the data folder)
  --port PORT         the preferred port, 53317 to 53320 (default 53317); a port
                      that is taken moves the receiver up, never past 53320
  --accept            accept every request; otherwise each one is asked on the
                      terminal ("y" accepts, anything else declines), and with no
                      terminal to ask on each one is declined at once
  --accept-trusted    accept files and texts from trusted devices without asking
                      ("ferrolan-cli trust add"); decline every other device at
                      once, telling it why (also on a terminal)
  --address A/PREFIX  listen on this address of this machine and its network
                      (repeatable); without it every usable network is taken
                      (FERROLAN_INTERFACES applies)
  --reserve BYTES     bytes that must stay free after a receive (default 1 GiB)
  --json              JSON lines even when standard output is a terminal
  --verbose           the engine's log lines too, on standard error
  --                  ends the options

The device identity (its certificate), its name and the known devices are kept
in $XDG_DATA_HOME/ferrolan-cli (default ~/.local/share/ferrolan-cli); the
identity's private key in $XDG_DATA_HOME/rendalo/keys (default
~/.local/share/rendalo/keys), the user's key store, never in the data folder.

The usable networks are the interfaces with hardware behind them (or wireless)
that are up and have an IPv4 address. FERROLAN_INTERFACES=NAME[,NAME...] takes
exactly the interfaces named instead (set to the empty text: none). With no
usable network the receiver names each interface it saw and why it was left out.
When the preferred port is taken, the first lines say which port it took instead.

On Linux each text and each set of files it took in is also announced as a
desktop notification when a notification service is on the session bus
(DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus); without one, nothing
changes (--verbose says so once).

On a terminal, standard output gets readable lines: who asks, the files and
sizes, a progress line, where the files went. Otherwise (or with --json) it
carries one JSON object per line:
  {"event":"listening","port":N,"addresses":[...],"fingerprint":F}
  {"event":"request","id":N,"sender":S,"verified":B,"files":[{"id","fileName","size","fileType"}],"totalSize":N}
  {"event":"text","id":N,"sender":S,"text":T}
  {"event":"registered","sender":S,"address":A,"verified":B}
  {"event":"progress","files":N,"done":N,"totalBytes":N,"receivedBytes":N,"speed":BYTES_PER_S}
  {"event":"outcome","kind":K,"sender":S,"files":[paths],"bytes":N,"folder":F,"failure":N,"missing":N}
  {"event":"stopped"}
where S is {"alias","deviceModel","deviceType","fingerprint"} and K one of done,
declinedHere, unanswered, cancelledThere, stoppedHere, incomplete, noSpace, noFolder.
Warnings, prompts and errors go to standard error.
Exit codes: 0 stopped by a signal; 1 no identity, no usable network or no port;
2 bad use (an unknown option, a port outside 53317-53320, an address that is not
this machine's, a folder that takes no files, a --pin-file that cannot be read or
that others may read).
)";
}

int runReceive(const Arguments& arguments) {
  installStopSignals();
  ReceiveOptions options;
  std::string error;
  if (!parseReceiveOptions(arguments, &options, &error)) return fail(error, kExitUsage);
  if (!options.pinFile.empty()) {
    std::optional<std::string> pin = readSecretLine(options.pinFile, "--pin-file", &error);
    if (!pin) return fail(error, kExitUsage);
    options.pin = std::move(*pin);
  }
  const bool json = options.json || !standardOutputIsTerminal();

  std::vector<localsend::Network> fixedNetworks;
  if (!options.addresses.empty()) {
    if (!ownNetworks(options.addresses, localsend::listInterfaces(), &fixedNetworks, &error))
      return fail(error, kExitUsage);
  } else if (usableNetworks(true).empty()) {
    return failWithoutNetwork("no usable network to receive on", kChooseNetworkOrAddress);
  }

  std::u16string folder = options.folder.empty() ? localsend::defaultReceiveFolder() : options.folder;
  if (folder.empty()) return fail("no receive folder is known; give one with --folder DIR");
  std::string reason;
  if (!folderTakesFiles(base::toUtf8(folder), &reason)) {
    return fail((options.folder.empty() ? "the receive folder " : "--folder ") + base::toUtf8(folder) +
                    " takes no files: " + reason,
                options.folder.empty() ? kExitFailed : kExitUsage);
  }

  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error);
  const std::string alias = aliasToUse(options.alias);
  Receiving receiving(options, std::move(*credentials), alias, folder, json);
  return receiving.run(std::move(fixedNetworks));
}

}  // namespace ferrolan_cli
