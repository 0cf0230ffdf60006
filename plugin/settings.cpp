#include "plugin/settings.h"

#include "plugin/environment.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr std::size_t kAliasMaxBytes = 64;

// A bool, or exactly the strings "true" and "1"; every other kind (absent, null, a
// number) leaves receiving on.
bool readReceive(const base::Json& value) {
  if (value.isBool()) return value.boolean;
  if (value.isString()) return value.string == "true" || value.string == "1";
  return true;
}

}  // namespace

Settings readSettings(const base::Json& settings) {
  Settings result;
  // Trimmed again after the cut, which may end the name just after a space.
  result.alias =
      base::trimSpace(base::cutUtf8(base::cleanUtf8(base::trimSpace(settings.get("alias").str())), kAliasMaxBytes));
  result.folder = expandEnvironment(base::toWide(base::trimSpace(settings.get("folder").str())));
  result.receive = readReceive(settings.get("receive"));
  result.pin = base::trimSpace(settings.get("pin").str());
  result.receiveOnAllNetworks = settings.get("networks").str() == "all";
  return result;
}

}  // namespace localsend
