// The option parsers of "ferrolan-cli send", "receive" and "discover": the first byte
// picks the command, the rest are its words (cut at NUL bytes). A bad use always
// gives an error text; a good one gives options within their bounds: an alias that
// other devices take (not blank, at most 128 bytes), a device as a real IPv4 address
// with a port 1 to 65535 or as a name that is not blank, exactly one of paths and a
// text, receive ports 53317 to 53320 and networks with a prefix of at most 32,
// search times of 1 to 3600 seconds.
//   cmake --build --preset fuzz --target cli_options_fuzz   (then run it on tools/fuzz/corpus/cli_options)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/device_lookup.h"
#include "cli/discover_options.h"
#include "cli/receive_options.h"
#include "cli/send_options.h"
#include "engine/http/address.h"
#include "engine/receive/receiver.h"
#include "base/text.h"
#include "tools/fuzz/fuzz_words.h"

namespace {

using fuzzing::check;

// Empty (the kept name is used) or one that passes checkAlias.
bool usableAlias(const std::string& alias) {
  return alias.empty() || (!base::trimSpace(alias).empty() && alias.size() <= 128);
}

void checkSend(const ferrolan_cli::Arguments& words) {
  ferrolan_cli::SendOptions options;
  std::string error;
  if (!ferrolan_cli::parseSendOptions(words, &options, &error)) {
    check(!error.empty(), "a refused send says why");
    return;
  }
  check(options.host.empty() != options.deviceName.empty(), "a device is given as an address or as a name");
  if (!options.host.empty()) {
    check(localsend::parseAddress(options.host) != 0, "the address is an IPv4 address");
    check(options.fingerprint.empty(), "--fingerprint comes only with a name");
  } else {
    check(!base::trimSpace(options.deviceName).empty(), "the name is not blank");
  }
  check(options.port >= 1 && options.port <= 65535, "the port is 1 to 65535");
  check(options.fingerprint.empty() || (options.fingerprint.size() >= ferrolan_cli::kShortestFingerprintPrefix &&
                                        base::trimSpace(options.fingerprint) == options.fingerprint),
        "a fingerprint start is trimmed and long enough");
  check(usableAlias(options.alias), "the alias is one other devices take");
  const localsend::Outgoing& outgoing = options.outgoing;
  if (outgoing.kind == localsend::Outgoing::Kind::text) {
    check(!outgoing.text.empty() && outgoing.paths.empty(), "a text is sent alone and is not empty");
  } else {
    check(!outgoing.paths.empty() && outgoing.text.empty(), "files are sent with at least one path");
  }
}

void checkReceive(const ferrolan_cli::Arguments& words) {
  ferrolan_cli::ReceiveOptions options;
  std::string error;
  if (!ferrolan_cli::parseReceiveOptions(words, &options, &error)) {
    check(!error.empty(), "a refused receive says why");
    return;
  }
  check(options.port >= localsend::kDefaultPort && options.port <= localsend::kLastPort, "the port is 53317 to 53320");
  check(usableAlias(options.alias), "the alias is one other devices take");
  for (const localsend::Network& network : options.addresses) {
    check(network.address != 0 && network.prefixLength >= 0 && network.prefixLength <= 32,
          "a network has an address and a prefix of at most 32");
    check(localsend::parseAddress(network.addressText) == network.address, "a network's text is its address");
    check(network.receiving, "a chosen network receives");
  }
}

void checkDiscover(const ferrolan_cli::Arguments& words) {
  ferrolan_cli::DiscoverOptions options;
  std::string error;
  if (!ferrolan_cli::parseDiscoverOptions(words, &options, &error)) {
    check(!error.empty(), "a refused discover says why");
    return;
  }
  check(options.seconds >= 1 && options.seconds <= ferrolan_cli::kLongestSearchSeconds, "the search is 1 to 3600 s");
  check(usableAlias(options.alias), "the alias is one other devices take");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const ferrolan_cli::Arguments words = fuzzing::wordsOf(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      checkSend(words);
      break;
    case 1:
      checkReceive(words);
      break;
    default:
      checkDiscover(words);
      break;
  }
  return 0;
}
