// The Ferrolan plug-in object: the launcher's requests arrive here through the
// rendalo::Plugin operations. The rows of a query come from queryResult; query itself
// gives none, so the base never builds rows of its own.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/send/summary.h"
#include "plugin/background.h"
#include "plugin/settings.h"
#include "sdk/rendalo.h"

namespace localsend {

class LocalSendPlugin : public rendalo::Plugin {
 public:
  LocalSendPlugin();
  ~LocalSendPlugin() override;

  std::vector<rendalo::Item> query(const rendalo::Query& query) override;
  void settingsChanged(const rendalo::Json& settings) override;
  void initialized() override;
  void shutdown() override;
  std::string name() override;
  rendalo::Json queryResult(const rendalo::Query& query) override;

  // A copy taken under the state lock.
  Settings currentSettings();

 private:
  void stopBackgroundTasks();

  // Guards the settings and, as they come, the rest of the engine and view state. Never held across
  // network or file work, and never together with a background task's own lock.
  std::mutex stateLock_;
  Settings settings_;

  // Slow facts for the rows; each asks the launcher to refresh when a late result
  // differs from what was shown.
  Background<Summary> summaries_;
  Background<bool> receiveCheck_;
};

}  // namespace localsend
