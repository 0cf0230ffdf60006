// Not yet on Windows: paths are not looked at; nothing counts as sendable and no folder takes files, with that as the reason.
#include "cli/path_checks.h"

namespace ferrolan_cli {
namespace {

constexpr const char* kNotBuilt = "path checks are not built for Windows yet";

}  // namespace

std::string whyNotSendable(const std::string&) { return kNotBuilt; }

bool folderTakesFiles(const std::string&, std::string* reason) {
  *reason = kNotBuilt;
  return false;
}

}  // namespace ferrolan_cli
