// The options of "ferrolan-cli receive" and how they are read from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/discovery/network.h"

namespace ferrolan_cli {

struct ReceiveOptions {
  std::u16string folder;  // empty: the user's download folder
  std::string pin;        // empty: none asked
  std::string alias = "ferrolan-cli";
  int port = 53317;  // the preferred port; the receiver falls back up to 53320
  bool accept = false;
  std::vector<localsend::Network> addresses;  // empty: every usable network
  std::uint64_t reserve = 1073741824;        // bytes that must stay free after a receive
};

// False with a reason for an unknown option, a missing value or a bad one.
bool parseReceiveOptions(const Arguments& arguments, ReceiveOptions* options, std::string* error);

// "A.B.C.D/PREFIX" (the prefix defaults to 24) as the network to listen on.
bool parseAddressOption(const std::string& text, localsend::Network* network);

}  // namespace ferrolan_cli
