// "ferrolan-cli receive": one Receiver with this user's device identity, listening on
// the given addresses or every usable network, and a Discovery beside it that
// announces the receiver and answers other devices' announcements, so LocalSend apps
// nearby see it. Requests are taken with --accept, asked on the terminal, or
// declined at once when there is no terminal to ask on. Stopped by SIGINT or SIGTERM.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/path_checks.h"
#include "cli/receive_options.h"
#include "cli/receive_report.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/usable_networks.h"
#include "engine/discovery/discovery.h"
#include "engine/discovery/interface_changes.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/own_device.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

constexpr int kReceiveWakeMilliseconds = 250;
constexpr auto kTickInterval = std::chrono::seconds(1);
constexpr auto kNetworkInterval = std::chrono::seconds(5);
constexpr int kStopWaitMilliseconds = 2000;

using Answer = ListeningFacts::Answer;

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Terminal answers: "y" or "yes" accepts the waiting request, anything else declines it.
void answerFromLine(localsend::Receiver& receiver, const std::string& line) {
  std::optional<localsend::IncomingRequest> pending = receiver.pendingRequest();
  if (!pending) return;
  std::string word = base::asciiLower(base::trimSpace(line));
  receiver.answer(pending->id, word == "y" || word == "yes");
}

// The running command: what it was told, and the engine parts it drives.
class Receiving {
 public:
  Receiving(const ReceiveOptions& options, localsend::DeviceCredentials credentials, std::string alias,
            std::u16string folder, bool json)
      : options_(options),
        credentials_(std::move(credentials)),
        alias_(std::move(alias)),
        folder_(std::move(folder)),
        answer_(options.accept              ? Answer::accept
                : standardInputIsTerminal() ? Answer::ask
                                            : Answer::decline),
        report_(json) {}

  // Listens and runs until a stop signal; the exit code.
  int run(std::vector<localsend::Network> fixedNetworks);

 private:
  void start();
  void onRequest(const localsend::IncomingRequest& request);
  // Listens on the current networks, tells the discovery, and reports a new port or
  // new addresses. Gives the port (0: nowhere to listen).
  int networkPass(bool starting);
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
  std::vector<localsend::Network> fixedNetworks_;  // from --address; empty: the usable ones
  // The discovery outlives the receiver: the receiver's callbacks feed it.
  std::unique_ptr<localsend::Discovery> discovery_;
  std::unique_ptr<localsend::Receiver> receiver_;
  std::atomic<bool> networksChanged_{false};
  int port_ = 0;
  std::vector<std::string> addresses_;
};

void Receiving::start() {
  discovery_ = std::make_unique<localsend::Discovery>(*credentials_.client, [] {});
  localsend::ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [this](const localsend::IncomingRequest& request) { onRequest(request); };
  callbacks.textMessage = [this](const localsend::TextMessage& text) { report_.text(text); };
  callbacks.receiveOutcome = [this](const localsend::ReceiveOutcome& outcome) { report_.outcome(outcome); };
  callbacks.deviceRegistered = [this](const localsend::DeviceInfo& info, const std::string& address, bool verified) {
    report_.registered(info, address, verified);
    discovery_->onRegistered(info, address, verified);
  };
  receiver_ = std::make_unique<localsend::Receiver>(*credentials_.server, callbacks);
}

void Receiving::onRequest(const localsend::IncomingRequest& request) {
  report_.request(request);
  switch (answer_) {
    case Answer::accept:
      receiver_->answer(request.id, true);
      break;
    case Answer::ask:
      report_.ask();
      break;
    case Answer::decline:
      // Nobody can type an answer: the sender hears no at once instead of waiting minutes.
      receiver_->answer(request.id, false);
      report_.declinedWithoutTerminal(request);
      break;
  }
}

int Receiving::networkPass(bool starting) {
  const std::vector<localsend::Network> networks = currentNetworks();
  // The port moves back to the preferred one only while nothing is going on.
  const bool idle = !receiver_->pendingRequest() && !receiver_->progress();
  const int port = receiver_->listen(networks, options_.port, starting || idle);
  const std::vector<std::string> addresses = receiver_->listeningAddresses();
  const std::vector<localsend::Network> announced = announcedNetworks(networks);
  const localsend::DeviceInfo own = localsend::ownDeviceInfo(alias_, credentials_.identity.fingerprint, port);
  discovery_->setOwnInfo(own);
  discovery_->setNetworks(announced);
  if (!starting && port == port_ && sorted(addresses) == sorted(addresses_)) return port;

  port_ = port;
  addresses_ = addresses;
  receiver_->configure(own, options_.pin, folder_, options_.reserve);
  if (port != 0) discovery_->announceReceiving();
  if (starting && port == 0) return port;
  ListeningFacts facts;
  facts.alias = alias_;
  facts.port = port;
  facts.addresses = addresses;
  facts.fingerprint = credentials_.identity.fingerprint;
  facts.folder = base::toUtf8(folder_);
  facts.announced = !announced.empty();
  facts.pin = !options_.pin.empty();
  facts.answer = answer_;
  report_.listening(facts);
  return port;
}

int Receiving::run(std::vector<localsend::Network> fixedNetworks) {
  fixedNetworks_ = std::move(fixedNetworks);
  start();
  if (networkPass(true) == 0) {
    std::string where;
    for (const localsend::Network& network : currentNetworks())
      where += (where.empty() ? "" : ", ") + network.addressText;
    receiver_.reset();
    return fail("could not listen on " + where + " at any port from " + std::to_string(options_.port) +
                " to 53320 (another receiver may hold them)");
  }
  localsend::sweepPartialFiles(folder_);

  // The watch only hurries the next network pass; without it one still runs every 5 s.
  localsend::InterfaceChanges watch([this] { networksChanged_ = true; });
  std::string unwatched;
  watch.start(&unwatched);
  loop();
  watch.stop();

  receiver_->stopReceiving(kStopWaitMilliseconds);
  receiver_.reset();
  discovery_.reset();
  report_.stopped();
  return kExitOk;
}

void Receiving::loop() {
  using Clock = std::chrono::steady_clock;
  auto nextTick = Clock::now() + kTickInterval;
  auto nextNetworkPass = Clock::now() + kNetworkInterval;
  bool watchInput = answer_ == Answer::ask;
  std::string input;
  for (;;) {
    Wake wake = waitForWake(kReceiveWakeMilliseconds, watchInput);
    if (wake == Wake::stop) break;
    if (wake == Wake::input) {
      if (!readInput(&input)) watchInput = false;
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        questionAnswered();
        answerFromLine(*receiver_, input.substr(0, end));
      }
    }
    auto now = Clock::now();
    const bool secondTick = now >= nextTick;
    if (secondTick) {
      nextTick = now + kTickInterval;
      receiver_->tick();
    }
    report_.progress(receiver_->progress(), localsend::steadyNow(), secondTick);
    if (now >= nextNetworkPass || networksChanged_.exchange(false)) {
      nextNetworkPass = now + kNetworkInterval;
      networkPass(false);
    }
  }
}

}  // namespace

const char* receiveHelp() {
  return R"(usage: ferrolan-cli receive [options]

Runs a LocalSend receiver until SIGINT or SIGTERM (exit code 0). It announces
itself on the usable networks and answers other devices' searches, so LocalSend
apps nearby list it.

options:
  --folder DIR        where received files go (default: the download folder); made
                      when missing, and refused at start when it takes no files
  --pin PIN           senders must give this PIN
  --alias NAME        the name other devices see (default: an adjective and a
                      fruit, chosen once and kept in the data folder)
  --port PORT         the preferred port, 53317 to 53320 (default 53317); a port
                      that is taken moves the receiver up, never past 53320
  --accept            accept every request; otherwise each one is asked on the
                      terminal ("y" accepts, anything else declines), and with no
                      terminal to ask on each one is declined at once
  --address A/PREFIX  listen on this address of this machine and its network
                      (repeatable); without it every usable network is taken
                      (FERROLAN_INTERFACES applies)
  --reserve BYTES     bytes that must stay free after a receive (default 1 GiB)
  --json              JSON lines even when standard output is a terminal
  --                  ends the options

The device identity and name are kept in $XDG_DATA_HOME/ferrolan-cli (or
~/.local/share/ferrolan-cli). On a terminal, standard output gets readable lines:
who asks, the files and sizes, a progress line, where the files went. Otherwise
(or with --json) it carries one JSON object per line:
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
this machine's, a folder that takes no files).
)";
}

int runReceive(const Arguments& arguments) {
  installStopSignals();
  ReceiveOptions options;
  std::string error;
  if (!parseReceiveOptions(arguments, &options, &error)) return fail(error, kExitUsage);
  const bool json = options.json || !standardOutputIsTerminal();

  std::vector<localsend::Network> fixedNetworks;
  if (!options.addresses.empty()) {
    if (!ownNetworks(options.addresses, localsend::listInterfaces(), &fixedNetworks, &error))
      return fail(error, kExitUsage);
  } else if (usableNetworks(true).empty()) {
    return fail("no usable network (FERROLAN_INTERFACES may leave none); give one with --address A.B.C.D/PREFIX");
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
