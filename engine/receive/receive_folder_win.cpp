// Not yet on Windows: no default folder is known, free space is unknown (0), and nothing is removed or swept.
#include "engine/receive/receive_folder.h"

namespace localsend {

std::u16string defaultReceiveFolder() { return {}; }

std::uint64_t freeSpace(const std::u16string&) { return 0; }

void removeEmptyFolders(const std::u16string&) {}

unsigned sweepPartialFiles(const std::u16string&) { return 0; }

}  // namespace localsend
