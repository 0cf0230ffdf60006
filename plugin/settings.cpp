#include "plugin/settings.h"

#include "plugin/environment.h"
#include "sdk/text.h"

namespace localsend {
namespace {

constexpr std::size_t kAliasMaxBytes = 64;

// A bool, or exactly the strings "true" and "1"; every other kind (absent, null, a
// number) leaves receiving on.
bool readReceive(const rendalo::Json& value) {
  if (value.isBool()) return value.boolean;
  if (value.isString()) return value.string == "true" || value.string == "1";
  return true;
}

}  // namespace

Settings readSettings(const rendalo::Json& settings) {
  Settings result;
  // Trimmed again after the cut, which may end the name just after a space.
  result.alias = rendalo::trimSpace(
      rendalo::cutUtf8(rendalo::cleanUtf8(rendalo::trimSpace(settings.get("alias").str())), kAliasMaxBytes));
  result.folder = expandEnvironment(rendalo::toWide(rendalo::trimSpace(settings.get("folder").str())));
  result.receive = readReceive(settings.get("receive"));
  result.pin = rendalo::trimSpace(settings.get("pin").str());
  result.receiveOnAllNetworks = settings.get("networks").str() == "all";
  return result;
}

}  // namespace localsend
