// The networks the command-line tools work on: every usable interface of this machine
// (none when FERROLAN_INTERFACES leaves none), as the receiver and the discovery take
// them, and the addresses a user names with --address, found among the machine's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/network.h"
#include "engine/discovery/interfaces.h"

namespace ferrolan_cli {

// receiving marks each network as one the server listens and answers on.
std::vector<localsend::Network> usableNetworks(bool receiving);

// Each of the given networks as the machine's own interface of that address (its
// index and kind, the given prefix kept). False with error naming the first address
// that is not one of the machine's.
bool ownNetworks(const std::vector<localsend::Network>& given, const std::vector<localsend::NetworkInterface>& machine,
                 std::vector<localsend::Network>* networks, std::string* error);

// How a command that takes --address says to choose a network.
inline constexpr const char* kChooseNetworkOrAddress =
    "FERROLAN_INTERFACES=NAME (names separated by commas) or --address A.B.C.D/PREFIX";

// What a command says when no network is usable: its own first sentence, one line
// per interface seen with why it was left out, and how to choose one (howToChoose:
// "FERROLAN_INTERFACES=NAME", and "--address A.B.C.D/PREFIX" where the command takes
// it). namedInterfaces: the value of FERROLAN_INTERFACES, none when it is unset.
std::vector<std::string> noUsableNetworkLines(const std::string& first,
                                              const std::vector<localsend::SeenInterface>& seen,
                                              const std::optional<std::string>& namedInterfaces,
                                              const std::string& howToChoose);
// The same for this machine, as warnings on standard error; gives kExitFailed.
int failWithoutNetwork(const std::string& first, const std::string& howToChoose);

// Of the networks the receiver listens on, those the discovery may announce on: the
// usable ones (a loopback or unnamed interface never carries discovery traffic).
std::vector<localsend::Network> announcedNetworks(const std::vector<localsend::Network>& listening);

}  // namespace ferrolan_cli
