// The main of every test program: GoogleTest's own, after moving into a network of
// the program's own when CTest passed --own-network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/own_network.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--own-network") != 0) continue;
    std::string error;
    if (!testing_support::enterOwnNetwork(&error)) {
      std::fprintf(stderr, "cannot run here: %s\n", error.c_str());
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
