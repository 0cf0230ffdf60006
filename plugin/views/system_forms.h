// What the views say and decide differently on each system: which received-into
// folders the launcher can open, how folder paths are trimmed and compared for their
// labels, and the texts that name the system's firewall and its network categories.
// Linux: system_forms_posix.cpp; Windows: system_forms_win.cpp.
#pragma once

#include <optional>
#include <string>

#include "engine/core/network.h"
#include "plugin/views/wording.h"

namespace localsend {

// A folder a click on a notification may open: a local path, never a network share.
bool openableFolder(const std::u16string& path);

// The path without the separators at its end that do not make it a root.
std::u16string trimmedFolder(std::u16string path);
// Two trimmed folder paths name the same folder, as the system compares file names.
bool sameFolder(const std::u16string& a, const std::u16string& b);
// The label of a trimmed path that is a root ("/", "D:"), none for any other path.
std::optional<std::string> rootLabel(const std::u16string& trimmed);

struct HintText {
  std::string title;
  std::string subtitle;
};

// The hint shown when the firewall may keep senders out; blockRule tells that the
// user refused this program once.
HintText firewallHint(const Wording& wording, bool blockRule);
// The subtitle of the hint for a network that receives nothing. ref names the network
// ("it" when another network receives); offer is what Enter does. Without a network
// id the system could not say what the network is, and Enter opens the settings.
std::string notReceivingSubtitle(const Wording& wording, const std::string& ref, NetworkCategory category,
                                 const std::string& offer);
std::string unknownNetworkSubtitle(const Wording& wording, const std::string& ref);

}  // namespace localsend
