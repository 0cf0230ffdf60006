#include "cli/registration_listener.h"

#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/display_text.h"

namespace ferrolan_cli {
namespace {

// Offers reach the question only when the folder looks usable, so a folder that
// always exists is named; no offer is ever accepted, so nothing is written there.
std::u16string unusedFolder() {
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored).u16string();
}

}  // namespace

std::string declinedOfferText(const localsend::DeviceInfo& sender, const std::string& address, bool text) {
  const std::string where = address.empty() ? std::string() : " (" + shownName(address) + ")";
  return std::string("declined ") + (text ? "a text" : "a transfer") + " from " + shownName(sender.alias) + where +
         ": this command does not receive; use ferrolan-cli receive";
}

localsend::ReceiverCallbacks registrationOnlyCallbacks(std::function<localsend::Receiver&()> receiver) {
  localsend::ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [receiver](const localsend::IncomingRequest& request) {
    // Answered at once: the sender hears no instead of waiting for a question nobody sees.
    receiver().answer(request.id, false);
    warn(declinedOfferText(request.sender, request.address, false));
  };
  callbacks.textMessage = [](const localsend::TextMessage& text) {
    warn(declinedOfferText(text.sender, text.address, true));
  };
  callbacks.receiveOutcome = [](const localsend::ReceiveOutcome& outcome) {
    // Offers refused before they could be asked (no session was made) are declined too;
    // the declined ones were told of when they were asked.
    using Kind = localsend::ReceiveOutcome::Kind;
    if (outcome.kind == Kind::noSpace || outcome.kind == Kind::noFolder)
      warn(declinedOfferText(outcome.sender, "", false));
  };
  return callbacks;
}

localsend::ServiceOptions registrationListenerOptions(const std::string& alias,
                                                      const std::vector<localsend::Network>& networks) {
  localsend::ServiceOptions options;
  options.preferredPort = localsend::kDefaultPort;
  options.listenOn = localsend::ServiceOptions::ListenOn::everyNetwork;
  options.discoveryNetworks = localsend::ServiceOptions::DiscoveryNetworks::all;
  options.configure = localsend::ServiceOptions::Configure::onListeningChange;
  // Set up before the first connection can come.
  options.configureBeforeListening = true;
  options.announceReceiving = false;
  options.takesTexts = false;
  // The receiver's deadlines (idle connections, the answer wait) run every second;
  // the one pass is the search's own.
  options.rounds.tickInterval = 0;
  options.rounds.passInterval = localsend::kNever;
  options.passInput = [alias, networks] {
    localsend::PassInput input;
    input.networks = networks;
    input.alias = alias;
    input.folder = unusedFolder();
    input.reserve = 0;
    return input;
  };
  return options;
}

}  // namespace ferrolan_cli
