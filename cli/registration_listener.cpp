#include "cli/registration_listener.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "engine/receive/own_device.h"
#include "base/log.h"

namespace ferrolan_cli {
namespace {

constexpr auto kListenerTick = std::chrono::seconds(1);
constexpr int kListenerStopWaitMilliseconds = 2000;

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

RegistrationListener::RegistrationListener(const localsend::TlsCredentials& server, const localsend::DeviceInfo& own,
                                           const std::vector<localsend::Network>& networks, Registered registered)
    : registered_(std::move(registered)), own_(own) {
  localsend::ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [this](const localsend::IncomingRequest& request) { onRequest(request); };
  callbacks.textMessage = [](const localsend::TextMessage& text) {
    warn(declinedOfferText(text.sender, text.address, true));
  };
  callbacks.receiveOutcome = [this](const localsend::ReceiveOutcome& outcome) { onOutcome(outcome); };
  callbacks.deviceRegistered = [this](const localsend::DeviceInfo& info, const std::string& address, bool verified) {
    if (registered_) registered_(info, address, verified);
  };
  receiver_ = std::make_unique<localsend::Receiver>(server, callbacks);
  // Set up before the first connection can come.
  receiver_->declineTexts();
  receiver_->configure(own_, "", unusedFolder(), 0);
  port_ = receiver_->listen(networks, localsend::kDefaultPort, false);
  own_ = localsend::ownDeviceInfo(own.alias, own.fingerprint, port_);
  receiver_->configure(own_, "", unusedFolder(), 0);
  ticker_ = std::thread([this] { tickLoop(); });
}

RegistrationListener::~RegistrationListener() {
  {
    std::lock_guard<std::mutex> lock(tickMutex_);
    stopping_ = true;
  }
  tickWake_.notify_all();
  ticker_.join();
  receiver_->stopReceiving(kListenerStopWaitMilliseconds);
  receiver_.reset();
}

void RegistrationListener::onRequest(const localsend::IncomingRequest& request) {
  // Answered at once: the sender hears no instead of waiting for a question nobody sees.
  receiver_->answer(request.id, false);
  warn(declinedOfferText(request.sender, request.address, false));
}

void RegistrationListener::onOutcome(const localsend::ReceiveOutcome& outcome) {
  // Offers refused before they could be asked (no session was made) are declined too;
  // the declined ones were told of when they were asked.
  using Kind = localsend::ReceiveOutcome::Kind;
  if (outcome.kind == Kind::noSpace || outcome.kind == Kind::noFolder)
    warn(declinedOfferText(outcome.sender, "", false));
}

void RegistrationListener::tickLoop() {
  std::unique_lock<std::mutex> lock(tickMutex_);
  while (!tickWake_.wait_for(lock, kListenerTick, [this] { return stopping_; })) {
    lock.unlock();
    base::guardedStep("a receiver tick", [this] { receiver_->tick(); });
    lock.lock();
  }
}

}  // namespace ferrolan_cli
