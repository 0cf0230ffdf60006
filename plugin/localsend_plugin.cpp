#include "plugin/localsend_plugin.h"

namespace localsend {

LocalSendPlugin::LocalSendPlugin()
    : summaries_([this] { refresh(); }), receiveCheck_([this] { refresh(); }) {}

LocalSendPlugin::~LocalSendPlugin() { stopBackgroundTasks(); }

std::vector<rendalo::Item> LocalSendPlugin::query(const rendalo::Query&) { return {}; }

void LocalSendPlugin::settingsChanged(const rendalo::Json& settings) {
  Settings read = readSettings(settings);
  std::lock_guard<std::mutex> hold(stateLock_);
  settings_ = std::move(read);
}

void LocalSendPlugin::initialized() { settingsChanged(this->settings); }

void LocalSendPlugin::shutdown() { stopBackgroundTasks(); }

std::string LocalSendPlugin::name() { return "Ferrolan"; }

rendalo::Json LocalSendPlugin::queryResult(const rendalo::Query&) {
  return rendalo::Json::makeObject({{"items", rendalo::itemsToJson({})}});
}

Settings LocalSendPlugin::currentSettings() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return settings_;
}

void LocalSendPlugin::stopBackgroundTasks() {
  summaries_.stop();
  receiveCheck_.stop();
}

}  // namespace localsend
