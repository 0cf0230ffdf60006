#include "cli/commands.h"

#include <cstdio>

namespace ferrolan_cli {

int fail(const std::string& message, int code) {
  std::fprintf(stderr, "ferrolan-cli: %s\n", message.c_str());
  return code;
}

}  // namespace ferrolan_cli
