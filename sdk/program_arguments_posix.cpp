// Linux: argv as the program was given it.
#include "sdk/program_arguments.h"

namespace rendalo {

std::vector<std::string> programArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace rendalo
