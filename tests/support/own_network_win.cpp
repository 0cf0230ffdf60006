#include "tests/support/own_network.h"

namespace testing_support {

// Windows has no network namespaces: its test programs are never asked for one.
bool enterOwnNetwork(std::string* error) {
  *error = "no network namespaces on Windows";
  return false;
}

}  // namespace testing_support
