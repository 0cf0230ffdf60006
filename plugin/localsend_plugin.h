// The Ferrolan plug-in object: the launcher's requests arrive here through the
// rendalo::Plugin operations, and it owns the LocalSend engine (identity, receiver,
// discovery, send job) and the house thread that keeps the engine in step with the
// machine. The rows of a query come from queryResult; query itself gives none.
//
// Lock order: stateLock_ and houseLock_ are never held together; the output lock of
// the base is taken last and alone. Callbacks from engine threads take stateLock_
// only for short updates and send to the launcher after releasing it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/discovery/firewall.h"
#include "engine/receive/receiver_timings.h"
#include "engine/security/device_credentials.h"
#include "engine/send/summary.h"
#include "plugin/allowed_networks.h"
#include "plugin/background.h"
#include "plugin/clipboard_snapshot.h"
#include "plugin/settings.h"
#include "plugin/views/send_rows.h"
#include "plugin/views/view_state.h"
#include "plugin/views/wording.h"
#include "sdk/rendalo.h"

namespace localsend {

class Discovery;
struct Device;
struct Target;
class Receiver;
class Service;
struct PassInput;
struct PassResult;
class SendJob;
struct IncomingRequest;
struct TextMessage;
struct ReceiveOutcome;

class LocalSendPlugin : public rendalo::Plugin {
 public:
  // Tests shorten the receiver's times here; the program keeps the real ones.
  explicit LocalSendPlugin(ReceiverTimings receiverTimings = {});
  // Teardown: stops the receiver, the house thread, the send job and the discovery,
  // then frees them in that order.
  ~LocalSendPlugin() override;

  std::vector<rendalo::Item> query(const rendalo::Query& query) override;
  std::vector<base::Json> action(const rendalo::Action& action) override;
  void settingsChanged(const base::Json& settings) override;
  void initialized() override;
  void shutdown() override;
  std::string name() override;
  base::Json queryResult(const rendalo::Query& query) override;

  // Starts the engine once, after the answer to "initialize"; a failure is kept in
  // startError and never retried.
  void start();
  bool engineStarted() const { return receiver_ != nullptr; }
  const std::string& startError() const { return startError_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // Ask the house thread for a network pass (and a firewall probe) and wait until it
  // ran, at most 2 seconds; wakeHouse asks for both without waiting.
  void requestNetworkPass();
  void requestHouseRound();
  void wakeHouse();

  // The whole list of rows for the typed text, as a query shows it.
  std::vector<rendalo::Item> queryRows(const std::string& typedText);
  // What Enter on a device row sends now: typed text, else the chosen files, else the
  // copied ones. Without withTexts only the kind, files, text, signature and serial.
  Payload payload(const std::string& typedText, bool withTexts);

  // Starts one send to the device (one at a time; texts up to 64 KB) and answers hide.
  std::vector<base::Json> startSend(const Device& device, const Target& target, const Outgoing& outgoing,
                                    std::uint64_t chosenSerial);

  DeviceInfo ownDeviceInfo(int port);
  // The folder setting, or the default receive folder when it is empty.
  std::u16string receiveFolder();

  // Copies taken under the state lock.
  Settings currentSettings();
  ViewState viewState();
  // defaultFolder is the default receive folder, asked of the system once by the caller.
  ReceiveStatus receiveStatus(const std::u16string& defaultFolder);

  // The engine's events (on engine threads): log, view state, refresh, notification.
  void onIncomingRequest(const IncomingRequest& request);
  void onTextMessage(const TextMessage& text);
  void onReceiveOutcome(const ReceiveOutcome& outcome);
  void onSendOutcome(const SendOutcome& outcome, std::uint64_t chosenSerial);

 private:
  void houseLoop();
  // The input of the engine's network pass, and what the views keep of its result.
  PassInput networkPassInput();
  void networkPassDone(const PassResult& result);
  void probeFirewallNow();
  // Waits until the counters named pass the values remembered, or the house stops.
  void waitForHouse(bool network, bool firewall);
  void stopBackgroundTasks();
  void startSearchWhenDue();
  // Actions (actions.cpp): one handler per action id (plugin/views/action_ids.h),
  // dispatched from one table; each gets what the action carries and answers effects.
  struct ActionCall;
  std::vector<base::Json> filesAction(const ActionCall& call);
  std::vector<base::Json> settingsAction(const ActionCall& call);
  std::vector<base::Json> acceptAction(const ActionCall& call);
  std::vector<base::Json> declineAction(const ActionCall& call);
  std::vector<base::Json> backgroundAction(const ActionCall& call);
  std::vector<base::Json> cancelReceiveAction(const ActionCall& call);
  std::vector<base::Json> cancelSendAction(const ActionCall& call);
  std::vector<base::Json> pinAction(const ActionCall& call);
  std::vector<base::Json> sendAction(const ActionCall& call);
  std::vector<base::Json> sendClipTextAction(const ActionCall& call);
  std::vector<base::Json> resendAction(const ActionCall& call);
  std::vector<base::Json> dismissSentAction(const ActionCall& call);
  std::vector<base::Json> recheckAction(const ActionCall& call);
  std::vector<base::Json> allowNetworkAction(const ActionCall& call);
  std::vector<base::Json> forgetNetworkAction(const ActionCall& call);
  std::vector<base::Json> copyTextAction(const ActionCall& call);
  std::vector<base::Json> openFolderAction(const ActionCall& call);
  std::vector<base::Json> searchAction(const ActionCall& call);
  std::vector<base::Json> clearFilesAction(const ActionCall& call);
  // The given effects, then the rows for the typed text as a query would show them, then keep.
  std::vector<base::Json> refreshAnswer(std::vector<base::Json> effects, const std::string& typedText);
  std::vector<base::Json> answerRequest(const ActionCall& call, bool accept);
  // Sends to the device of the row: what the box would send, or the clipboard's text.
  std::vector<base::Json> sendFromRow(const ActionCall& call, bool clipText);
  std::optional<std::pair<Device, Target>> reachableDevice(const std::string& fingerprint, const Wording& words,
                                                           const std::string& typedText,
                                                           std::vector<base::Json>* answer);
  // The send job while it has not finished, else none.
  std::shared_ptr<SendJob> runningSendJob();
  // The count of files and bytes behind paths, from the background task: a result up
  // to 5 s old, else one that comes within 150 ms, else none yet.
  std::optional<Summary> summaryOf(const std::vector<std::u16string>& paths);
  // Whether the receive folder can take files, from the last check (none before it).
  std::optional<bool> folderReachable(const std::u16string& folder);
  // The locale for texts made on engine threads.
  std::string currentLocale();
  // The devices sent to, read from the data folder once; a copy taken under the lock.
  KnownDevices knownDevices();
  // Records a send that reached the device and writes the list to the data folder.
  void rememberSentDevice(const std::string& alias, const std::string& fingerprint, bool https);

  const ReceiverTimings receiverTimings_;

  // Engine pieces: made by start, never replaced; the engine counts as started when
  // the receiver exists.
  bool startTried_ = false;
  std::string startError_;
  std::filesystem::path dataFolder_;
  std::u16string exePath_;
  std::optional<DeviceCredentials> credentials_;
  std::unique_ptr<Service> engine_;
  // The engine's receiver and discovery, owned by engine_; null until it exists.
  Discovery* discovery_ = nullptr;
  Receiver* receiver_ = nullptr;

  // Guards everything below up to the background tasks. Never held across network or
  // file work or a call that sends to the launcher.
  std::mutex stateLock_;
  Settings settings_;
  std::string locale_;
  AllowedNetworks allowedNetworks_;
  NetworkState networkState_;
  FirewallState firewallState_;
  std::shared_ptr<SendJob> sendJob_;
  ViewState view_;

  // Slow facts for the rows; each asks the launcher to refresh when a late result
  // differs from what was shown.
  Background<Summary> summaries_;
  Background<bool> receiveCheck_;
  ClipboardSnapshot clipboard_;

  // The house thread and what it waits on, under houseLock_.
  std::thread houseThread_;
  std::mutex houseLock_;
  std::condition_variable wake_;
  std::condition_variable passDone_;
  bool stopHouse_ = false;
  bool networkChanged_ = false;
  bool probeRequested_ = false;
  std::uint64_t networkPasses_ = 0;
  std::uint64_t firewallProbes_ = 0;
};

}  // namespace localsend
