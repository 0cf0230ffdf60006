// The Ferrolan plug-in object: the launcher's requests arrive here through the
// rendalo::Plugin operations. The rows of a query come from queryResult; query itself
// gives none, so the base never builds rows of its own.
#pragma once

#include <string>
#include <vector>

#include "sdk/rendalo.h"

namespace localsend {

class LocalSendPlugin : public rendalo::Plugin {
 public:
  LocalSendPlugin() = default;
  ~LocalSendPlugin() override = default;

  std::vector<rendalo::Item> query(const rendalo::Query& query) override;
  void settingsChanged(const rendalo::Json& settings) override;
  void initialized() override;
  void shutdown() override;
  std::string name() override;
  rendalo::Json queryResult(const rendalo::Query& query) override;
};

}  // namespace localsend
