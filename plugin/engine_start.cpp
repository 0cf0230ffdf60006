// Starting the engine after "initialize": the data folder, the settings, the allowed
// networks, this device's identity and credentials, then the discovery, the receiver
// and the house thread. A failure is logged once and kept for the views.
#include "engine/receive/own_device.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/service/service.h"
#include "plugin/environment.h"
#include "plugin/localsend_plugin.h"
#include "base/log.h"
#include "base/text.h"

namespace localsend {

void LocalSendPlugin::start() {
  startTried_ = true;
  const std::filesystem::path program = programPath();
  exePath_ = program.u16string();
  dataFolder_ = dataDir.empty() ? program.parent_path() : std::filesystem::path(base::toWide(dataDir));
  ensureFolder(dataFolder_.u16string());
  {
    Settings read = readSettings(settings);
    std::lock_guard<std::mutex> hold(stateLock_);
    settings_ = std::move(read);
  }
  loadAllowedNetworks(allowedNetworks_, stateLock_, dataFolder_);

  std::string error;
  std::optional<DeviceCredentials> credentials = loadDeviceCredentials(dataFolder_, &error);
  if (!credentials) {
    startError_ = error;
    base::logWarning("not started: " + error);
    return;
  }
  credentials_ = std::move(credentials);

  // The engine as the plug-in drives it: the house loop plans the rounds (a tick in
  // every round, a pass at once and then at least every 5 s); every pass sets the
  // receiver's configuration again, since settings may have changed, and the
  // discovery gets every network, receiving or not.
  ServiceOptions options;
  options.preferredPort = kDefaultPort;
  options.listenOn = ServiceOptions::ListenOn::receivingNetworks;
  options.discoveryNetworks = ServiceOptions::DiscoveryNetworks::all;
  options.configure = ServiceOptions::Configure::everyPass;
  options.announceReceiving = true;
  options.rounds.tickInterval = 0;
  options.rounds.passInterval = 5 * kSecond;
  options.receiverTimings = receiverTimings_;
  options.passInput = [this] { return networkPassInput(); };
  options.listeningChanged = [](const PassResult& pass) {
    base::logInfo("receiving on " + std::to_string(pass.addresses.size()) + " network(s), port " +
                  std::to_string(pass.port));
  };
  options.passDone = [this](const PassResult& pass) { networkPassDone(pass); };
  options.interfacesChanged = [this] {
    {
      std::lock_guard<std::mutex> hold(houseLock_);
      networkChanged_ = true;
    }
    wake_.notify_all();
  };
  options.devicesChanged = [this] { refresh(); };
  ReceiverCallbacks callbacks;
  callbacks.incomingRequest = [this](const IncomingRequest& request) { onIncomingRequest(request); };
  callbacks.textMessage = [this](const TextMessage& text) { onTextMessage(text); };
  callbacks.receiveOutcome = [this](const ReceiveOutcome& outcome) { onReceiveOutcome(outcome); };
  engine_ = std::make_unique<Service>(*credentials_, std::move(callbacks), std::move(options));
  discovery_ = &engine_->discovery();
  receiver_ = &engine_->receiver();

  base::logInfo(std::string("started: identity ") + (credentials_->identity.created ? "new" : "kept") + ", TLS " +
                (credentials_->server->tls12Only() ? "1.2" : "1.2 and 1.3"));
  houseThread_ = std::thread([this] { houseLoop(); });
}

DeviceInfo LocalSendPlugin::ownDeviceInfo(int port) {
  std::string alias;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    alias = settings_.alias;
  }
  if (alias.empty()) alias = computerName();
  return localsend::ownDeviceInfo(alias, credentials_ ? credentials_->identity.fingerprint : std::string(), port);
}

std::u16string LocalSendPlugin::receiveFolder() {
  std::u16string folder;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    folder = settings_.folder;
  }
  return folder.empty() ? defaultReceiveFolder() : folder;
}

ReceiveStatus LocalSendPlugin::receiveStatus(const std::u16string& defaultFolder) {
  ReceiveStatus status;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    status.network = networkState_;
    status.deviceName = settings_.alias;
    status.receiveFolder = settings_.folder;
    status.receive = settings_.receive;
    status.pinSet = !settings_.pin.empty();
    status.firewall = firewallState_;
    for (const auto& entry : allowedNetworks_) status.allowedNetworkIds.insert(entry.first);
  }
  // The computer's name asks the system, so it is filled in outside the lock.
  if (status.deviceName.empty()) status.deviceName = computerName();
  if (status.receiveFolder.empty()) status.receiveFolder = defaultFolder;
  return status;
}

}  // namespace localsend
