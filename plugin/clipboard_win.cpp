// Not yet on Windows: the clipboard is not opened; as without a display, the sequence is 0 and no reading is given.
#include "plugin/clipboard.h"

namespace localsend {

std::uint32_t clipboardSequence() { return 0; }

std::optional<Clip> readClipboard(std::uint32_t) { return std::nullopt; }

}  // namespace localsend
