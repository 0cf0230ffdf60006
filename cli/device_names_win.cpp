#include "cli/device_names.h"

namespace ferrolan_cli {

// No Windows shell completes from the cache, so none is kept.
std::filesystem::path deviceNamesFile() { return {}; }

}  // namespace ferrolan_cli
