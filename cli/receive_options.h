// The options of "ferrolan-cli receive" and how they are read from the command line.
// Only what the words themselves tell is checked here; whether an address is this
// machine's and whether the folder takes files is checked when the command starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/core/network.h"

namespace ferrolan_cli {

struct ReceiveOptions {
  std::u16string folder;  // empty: the user's download folder
  std::string pin;        // empty: none asked
  std::string pinFile;    // --pin-file: read into pin when the command starts
  std::string alias;      // empty: the name kept in the data folder
  int port = 53317;       // the preferred port; the receiver falls back up to 53320
  bool accept = false;
  bool acceptTrusted = false;                 // trusted devices without asking, every other declined
  bool json = false;                          // JSON lines even on a terminal
  std::vector<localsend::Network> addresses;  // empty: every usable network
  std::uint64_t reserve = 1073741824;         // bytes that must stay free after a receive
};

// False with a reason for an unknown option, a missing value or a bad one.
bool parseReceiveOptions(const Arguments& arguments, ReceiveOptions* options, std::string* error);

// "A.B.C.D/PREFIX" (the prefix defaults to 24) as the network to listen on.
bool parseAddressOption(const std::string& text, localsend::Network* network);
// The value of one --address added to the list; false with the sentence to print.
bool addAddressOption(const std::string& text, std::vector<localsend::Network>* networks, std::string* error);

// The checks every command makes of --alias: not empty, at most 128 bytes (what
// other devices take). False with the reason.
bool checkAlias(const std::string& alias, std::string* error);

}  // namespace ferrolan_cli
