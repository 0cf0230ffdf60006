#include "plugin/localsend_plugin.h"

namespace localsend {

std::vector<rendalo::Item> LocalSendPlugin::query(const rendalo::Query&) { return {}; }

void LocalSendPlugin::settingsChanged(const rendalo::Json&) {}

void LocalSendPlugin::initialized() {}

void LocalSendPlugin::shutdown() {}

std::string LocalSendPlugin::name() { return "Ferrolan"; }

rendalo::Json LocalSendPlugin::queryResult(const rendalo::Query&) {
  return rendalo::Json::makeObject({{"items", rendalo::itemsToJson({})}});
}

}  // namespace localsend
