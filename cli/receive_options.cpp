/*
 * Turns the words after the receive command into a ReceiveOptions, or into one sentence saying
 * what is wrong with them. A single loop takes the words in order: bare flags first, then options
 * that carry a value, each checked before it is stored. Pairs that exclude each other are tested
 * after the loop, so their order on the command line does not matter. A failure stops at the first
 * bad word and can leave options partly filled.
 */
#include "cli/receive_options.h"

#include "base/option_reader.h"
#include "engine/http/address.h"
#include "engine/http/reader.h"
#include "engine/receive/receiver.h"
#include "base/text.h"

namespace ferrolan_cli {

namespace {

constexpr std::size_t kLongestAlias = 128;

}  // namespace

bool parseAddressOption(const std::string& text, localsend::Network* network) {
  std::string address = text;
  std::uint64_t prefix = 24;
  std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    address = text.substr(0, slash);
    if (!localsend::http::parseDecimal(text.substr(slash + 1), &prefix) || prefix > 32) return false;
  }
  std::uint32_t value = localsend::parseAddress(address);
  // Zero stands for "no address" here, so any text that parses to 0 is refused.
  if (value == 0) return false;
  // The text is rebuilt from the parsed number, so addressText and address always agree.
  network->addressText = localsend::addressText(value);
  network->address = value;
  network->prefixLength = static_cast<std::int32_t>(prefix);
  network->receiving = true;
  return true;
}

bool addAddressOption(const std::string& text, std::vector<localsend::Network>* networks, std::string* error) {
  localsend::Network network;
  if (!parseAddressOption(text, &network)) {
    *error = "--address needs A.B.C.D/PREFIX, not \"" + text + "\"";
    return false;
  }
  // Repeated options add up here, and duplicates are kept.
  networks->push_back(network);
  return true;
}

bool checkAlias(const std::string& alias, std::string* error) {
  if (base::trimSpace(alias).empty()) {
    *error = "--alias needs a name";
    return false;
  }
  // Counts bytes of the untrimmed name: 128 pass, 129 do not, and spaces at the ends count too.
  if (alias.size() > kLongestAlias) {
    *error = "--alias takes at most 128 bytes; other devices refuse longer names";
    return false;
  }
  return true;
}

bool parseReceiveOptions(const Arguments& arguments, ReceiveOptions* options, std::string* error) {
  base::OptionReader reader(arguments);
  while (reader.next()) {
    const std::string& name = reader.word();
    if (!reader.isOption()) {
      *error = "receive takes no argument \"" + name + "\"";
      return false;
    }
    // The assignment below falls through to acceptTrusted, so a flag added only to this condition
    // would set that one.
    if (name == "--accept" || name == "--accept-trusted" || name == "--json") {
      if (!reader.noValue(error)) return false;
      (name == "--accept" ? options->accept : name == "--json" ? options->json : options->acceptTrusted) = true;
      continue;
    }
    // --address has no name test of its own further down: the last branch takes whatever is left.
    // A name added here without its own branch would be read as an address.
    bool takesValue = name == "--folder" || name == "--pin" || name == "--pin-file" || name == "--alias" ||
                      name == "--port" || name == "--address" || name == "--reserve";
    // Refused before a value is read, so an unknown option is reported as unknown and not as
    // lacking a value.
    if (!takesValue) return reader.unknown(error);
    std::string value;
    if (!reader.value(&value, error)) return false;
    std::uint64_t number = 0;
    if (name == "--folder") {
      if (value.empty()) {
        *error = "--folder needs a folder";
        return false;
      }
      options->folder = base::toWide(value);
    } else if (name == "--pin") {
      if (value.empty()) {
        *error = "--pin needs a PIN; leave it out to ask for none";
        return false;
      }
      options->pin = value;
    } else if (name == "--pin-file") {
      if (value.empty()) {
        *error = "--pin-file needs a file";
        return false;
      }
      options->pinFile = value;
    } else if (name == "--alias") {
      if (!checkAlias(value, error)) return false;
      options->alias = value;
    } else if (name == "--port") {
      // The receiver walks up from the preferred port to the last one, never beyond.
      if (!localsend::http::parseDecimal(value, &number) || number < localsend::kDefaultPort ||
          number > localsend::kLastPort) {
        *error = "--port must be from 53317 to 53320 (the receiver moves up to 53320 when a port is taken), not \"" +
                 value + "\"";
        return false;
      }
      options->port = static_cast<int>(number);
    } else if (name == "--reserve") {
      if (!localsend::http::parseDecimal(value, &number)) {
        *error = "--reserve needs a byte count, not \"" + value + "\"";
        return false;
      }
      options->reserve = number;
    } else if (!addAddressOption(value, &options->addresses, error)) {
      return false;
    }
  }
  if (options->accept && options->acceptTrusted) {
    *error =
        "--accept and --accept-trusted cannot go together: one takes every request, the other only trusted devices'";
    return false;
  }
  if (!options->pin.empty() && !options->pinFile.empty()) {
    *error = "--pin and --pin-file cannot go together; give the PIN one way";
    return false;
  }
  return true;
}

}  // namespace ferrolan_cli
