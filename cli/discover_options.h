// The options of "ferrolan-cli discover" and how they are read from the command line.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/core/network.h"

namespace ferrolan_cli {

struct DiscoverOptions {
  int seconds = 5;                            // how long the search runs
  std::string alias;                          // the name others see; empty: the name kept in the data folder
  bool json = false;                          // JSON lines even on a terminal
  std::vector<localsend::Network> addresses;  // empty: every usable network
};

inline constexpr int kLongestSearchSeconds = 3600;

bool parseDiscoverOptions(const Arguments& arguments, DiscoverOptions* options, std::string* error);

}  // namespace ferrolan_cli
