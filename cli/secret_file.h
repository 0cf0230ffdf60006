// A secret handed to a command in a file rather than on its command line (where every
// user of the machine can read it in the process list): "receive --pin-file FILE",
// which a service's drop-in sets.
#pragma once

#include <optional>
#include <string>

namespace ferrolan_cli {

// The file's first line, spaces at its ends trimmed. None with the sentence to print
// (naming the option) when it cannot be read, holds no line, or may be read or written
// by others than its owner.
std::optional<std::string> readSecretLine(const std::string& path, const std::string& option, std::string* error);

// False with the reason when others than the file's owner may read or write it (any
// of the mode's group and other bits, 077). On Windows the access list is not looked
// at: true.
bool privateToOwner(const std::string& path, std::string* reason);

}  // namespace ferrolan_cli
