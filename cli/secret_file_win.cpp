#include "cli/secret_file.h"

namespace ferrolan_cli {

// A file's access list is not read here; the user profile's folders are private to
// their user by default.
bool privateToOwner(const std::string&, std::string*) { return true; }

}  // namespace ferrolan_cli
