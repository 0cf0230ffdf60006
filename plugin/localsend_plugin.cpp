// The plug-in object's life: the operations the launcher's requests call, the copies
// the views take, and stopping and freeing the engine.
#include "plugin/localsend_plugin.h"

#include "engine/discovery/discovery.h"
#include "engine/discovery/interface_changes.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "engine/service/service.h"

namespace localsend {
namespace {

// "shutdown" begins stopping with short waits; the teardown at exit waits longer.
constexpr int kShutdownReceiverWaitMs = 500;
constexpr int kShutdownSendWaitMs = 700;
constexpr int kTeardownWaitMs = 2000;

}  // namespace

LocalSendPlugin::LocalSendPlugin(ReceiverTimings receiverTimings)
    : receiverTimings_(receiverTimings),
      summaries_([this] { refresh(); }),
      receiveCheck_([this] { refresh(); }),
      clipboard_([this] { refresh(); }) {}

LocalSendPlugin::~LocalSendPlugin() {
  stopBackgroundTasks();
  if (receiver_) receiver_->stopReceiving(kTeardownWaitMs);
  {
    std::lock_guard<std::mutex> hold(houseLock_);
    stopHouse_ = true;
  }
  wake_.notify_all();
  passDone_.notify_all();
  if (houseThread_.joinable()) houseThread_.join();
  std::shared_ptr<SendJob> job;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    job = std::move(sendJob_);
  }
  if (job) job->cancelAndWait(kTeardownWaitMs);
  job.reset();
  // The receiver, then the discovery.
  receiver_ = nullptr;
  discovery_ = nullptr;
  engine_.reset();
  credentials_.reset();
}

std::vector<rendalo::Item> LocalSendPlugin::query(const rendalo::Query&) { return {}; }

void LocalSendPlugin::settingsChanged(const base::Json& settings) {
  Settings read = readSettings(settings);
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    settings_ = std::move(read);
    locale_ = locale;
  }
  if (!engineStarted()) return;
  requestNetworkPass();
  refresh();
}

void LocalSendPlugin::initialized() {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    locale_ = locale;
  }
  // The launcher sends "initialize" once; a second one is answered and starts nothing.
  if (startTried_) return;
  start();
}

void LocalSendPlugin::shutdown() {
  stopBackgroundTasks();
  if (receiver_) receiver_->stopReceiving(kShutdownReceiverWaitMs);
  std::shared_ptr<SendJob> job;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    job = sendJob_;
  }
  if (job) job->cancelAndWait(kShutdownSendWaitMs);
  if (discovery_) discovery_->stop();
}

std::string LocalSendPlugin::name() { return "Ferrolan"; }

// Opening the launcher after a pause, or keeping it open, looks for devices again at
// most every 30 seconds.
void LocalSendPlugin::startSearchWhenDue() {
  if (!discovery_) return;
  const SteadyNanos now = steadyNow();
  bool due = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    due = now - view_.lastQueryAt > 15 * kSecond || now - view_.lastSearchAt > 30 * kSecond;
    if (due) view_.lastSearchAt = now;
  }
  if (!due) return;
  discovery_->search();
  wakeHouse();
}

Settings LocalSendPlugin::currentSettings() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return settings_;
}

ViewState LocalSendPlugin::viewState() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return view_;
}

std::string LocalSendPlugin::currentLocale() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return locale_;
}

void LocalSendPlugin::stopBackgroundTasks() {
  summaries_.stop();
  receiveCheck_.stop();
  clipboard_.stop();
}

}  // namespace localsend
