// "ferrolan-cli receive": one Receiver with this user's device identity, listening on
// the given addresses or every usable network, its events printed as JSON lines,
// requests answered by --accept or on the terminal, stopped by SIGINT or SIGTERM.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/usable_networks.h"
#include "cli/event_lines.h"
#include "engine/receive/own_device.h"
#include "cli/receive_options.h"
#include "cli/stop_signals.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "sdk/text.h"

namespace ferrolan_cli {
namespace {

constexpr int kWakeMilliseconds = 250;
constexpr auto kTickInterval = std::chrono::seconds(1);
constexpr auto kNetworkInterval = std::chrono::seconds(5);
constexpr int kStopWaitMilliseconds = 2000;

localsend::DeviceInfo ownInfo(const ReceiveOptions& options, const std::string& fingerprint, int port) {
  return localsend::ownDeviceInfo(options.alias, fingerprint, port);
}

// Terminal answers: "y" or "yes" accepts the waiting request, anything else declines it.
void answerFromLine(localsend::Receiver& receiver, const std::string& line) {
  std::optional<localsend::IncomingRequest> pending = receiver.pendingRequest();
  if (!pending) return;
  std::string word = rendalo::asciiLower(rendalo::trimSpace(line));
  receiver.answer(pending->id, word == "y" || word == "yes");
}

}  // namespace

const char* receiveHelp() {
  return R"(usage: ferrolan-cli receive [options]

Runs a LocalSend receiver until SIGINT or SIGTERM (exit code 0).

options:
  --folder DIR        where received files go (default: the download folder)
  --pin PIN           senders must give this PIN
  --alias NAME        the name other devices see (default: ferrolan-cli)
  --port PORT         the preferred port (default 53317; falls back up to 53320)
  --accept            accept every request; otherwise each one is asked on the
                      terminal: a line "y" accepts, any other line declines
  --address A/PREFIX  listen on this address and network (repeatable); without it
                      every usable network is taken (FERROLAN_INTERFACES applies)
  --reserve BYTES     bytes that must stay free after a receive (default 1 GiB)

The device identity is kept in $XDG_DATA_HOME/ferrolan-cli (or
~/.local/share/ferrolan-cli). Standard output carries one JSON object per line:
  {"event":"listening","port":N,"addresses":[...],"fingerprint":F}
  {"event":"request","id":N,"sender":S,"verified":B,"files":[{"id","fileName","size","fileType"}],"totalSize":N}
  {"event":"text","id":N,"sender":S,"text":T}
  {"event":"registered","sender":S,"address":A,"verified":B}
  {"event":"progress","files":N,"done":N,"totalBytes":N,"receivedBytes":N,"speed":BYTES_PER_S}
  {"event":"outcome","kind":K,"sender":S,"files":[paths],"bytes":N,"folder":F,"failure":N,"missing":N}
  {"event":"stopped"}
where S is {"alias","deviceModel","deviceType","fingerprint"} and K one of done,
declinedHere, unanswered, cancelledThere, stoppedHere, incomplete, noSpace, noFolder.
Log lines and prompts go to standard error.
)";
}

int runReceive(const Arguments& arguments) {
  installStopSignals();
  ReceiveOptions options;
  std::string error;
  if (!parseReceiveOptions(arguments, &options, &error)) return fail(error, kExitUsage);

  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error);
  const std::string fingerprint = credentials->identity.fingerprint;

  std::vector<localsend::Network> networks =
      options.addresses.empty() ? usableNetworks(true) : options.addresses;
  if (networks.empty()) return fail("no usable network; give one with --address A.B.C.D/PREFIX");
  std::u16string folder = options.folder.empty() ? localsend::defaultReceiveFolder() : options.folder;
  if (folder.empty()) return fail("no receive folder; give one with --folder DIR");

  localsend::Receiver* running = nullptr;
  localsend::ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [&](const localsend::IncomingRequest& request) {
    printEvent(requestEvent(request));
    if (options.accept) {
      running->answer(request.id, true);
    } else {
      std::fprintf(stderr, "accept %zu file(s) from %s? [y/n] ", request.files.size(),
                   request.sender.alias.c_str());
      std::fflush(stderr);
    }
  };
  callbacks.textMessage = [](const localsend::TextMessage& text) { printEvent(textEvent(text)); };
  callbacks.receiveOutcome = [](const localsend::ReceiveOutcome& outcome) {
    printEvent(outcomeEvent(outcome));
  };
  callbacks.deviceRegistered = [](const localsend::DeviceInfo& info, const std::string& address,
                                  bool verified) { printEvent(registeredEvent(info, address, verified)); };
  auto receiver = std::make_unique<localsend::Receiver>(*credentials->server, callbacks);
  running = receiver.get();

  int port = receiver->listen(networks, options.port, true);
  if (port == 0) return fail("no port to listen on");
  receiver->configure(ownInfo(options, fingerprint, port), options.pin, folder, options.reserve);
  localsend::sweepPartialFiles(folder);
  printEvent(listeningEvent(port, receiver->listeningAddresses(), fingerprint));

  using Clock = std::chrono::steady_clock;
  auto nextTick = Clock::now() + kTickInterval;
  auto nextNetworkPass = Clock::now() + kNetworkInterval;
  bool watchInput = !options.accept;
  std::string input;
  std::optional<std::uint64_t> lastReceived;
  for (;;) {
    Wake wake = waitForWake(kWakeMilliseconds, watchInput);
    if (wake == Wake::stop) break;
    if (wake == Wake::input) {
      if (!readInput(&input)) watchInput = false;
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        answerFromLine(*receiver, input.substr(0, end));
      }
    }
    auto now = Clock::now();
    if (now >= nextTick) {
      nextTick = now + kTickInterval;
      receiver->tick();
      std::optional<localsend::ReceiveProgress> progress = receiver->progress();
      if (progress && progress->receivedBytes != lastReceived) {
        printEvent(progressEvent(*progress));
        lastReceived = progress->receivedBytes;
      }
      if (!progress) lastReceived.reset();
    }
    if (now >= nextNetworkPass) {
      // The same pass the plug-in makes: the port may move back once nothing is going on.
      nextNetworkPass = now + kNetworkInterval;
      bool idle = !receiver->pendingRequest() && !receiver->progress();
      int moved = receiver->listen(networks, options.port, idle);
      if (moved != port) {
        port = moved;
        receiver->configure(ownInfo(options, fingerprint, port), options.pin, folder,
                            options.reserve);
        printEvent(listeningEvent(port, receiver->listeningAddresses(), fingerprint));
      }
    }
  }
  receiver->stopReceiving(kStopWaitMilliseconds);
  receiver.reset();
  printEvent(stoppedEvent());
  return kExitOk;
}

}  // namespace ferrolan_cli
