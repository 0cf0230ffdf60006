/*
 * Turns the words of a send command into a SendOptions in one pass, then checks what only shows
 * once all of them are read: that there is a device, no --fingerprint beside an address, and
 * exactly one of paths and --text. The first word that is not an option names the device and later
 * ones are paths, wherever options stand between them. "--text -" is only marked during parsing;
 * readSendText gets the text itself through the function it is handed, under the same length
 * limit. When parsing fails, the SendOptions may be partly filled.
 */
#include "cli/send_options.h"

#include "cli/device_lookup.h"
#include "base/option_reader.h"
#include "cli/receive_options.h"
#include "engine/http/address.h"
#include "engine/http/reader.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// Words made only of digits, dots and a colon are meant as addresses, so a mistyped
// one is refused rather than searched for as a name.
bool looksLikeAddress(const std::string& text) {
  return text.find('.') != std::string::npos && text.find_first_not_of("0123456789.:") == std::string::npos;
}

// "A.B.C.D" or "A.B.C.D:PORT"; names are never looked up.
bool parseAddressAndPort(const std::string& text, SendOptions* options) {
  std::string host = text;
  std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    std::uint64_t port = 0;
    // Held in 64 bits, so 70000 meets the range check as it is instead of wrapping into a valid
    // port. Without a colon the default port stays.
    if (!localsend::http::parseDecimal(text.substr(colon + 1), &port) || port < 1 || port > 65535) return false;
    options->port = static_cast<int>(port);
  }
  if (localsend::parseAddress(host) == 0) return false;
  options->host = host;
  return true;
}

std::string tooLongText(const std::string& what) {
  return what + " holds more than " + std::to_string(kLongestText / 1024) +
         " KB, the most a text carries (receivers cut it there); send it as a file instead";
}

}  // namespace

bool readSendText(const std::function<std::size_t(char*, std::size_t)>& read, std::string* text, std::string* error) {
  text->clear();
  char buffer[16384];
  // One byte past the limit tells a text that fits from one that does not.
  while (text->size() <= kLongestText) {
    const std::size_t got = read(buffer, sizeof buffer);
    if (got == 0) break;
    text->append(buffer, got);
  }
  // What echo and a here-document add is not part of the text.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  // Looked at even when no '\n' came off, so a lone '\r' at the end goes too. Only one line end is
  // taken: "a\n\n" keeps its first '\n'.
  if (!text->empty() && text->back() == '\r') text->pop_back();
  // Measured after the line end is gone, so 65536 bytes followed by a newline still fit.
  if (text->size() > kLongestText) {
    *error = tooLongText("--text -: standard input");
    return false;
  }
  // Input that was nothing but one line end is empty by now and is refused here too.
  if (text->empty()) {
    *error = "--text -: standard input held no text; an empty one is not sent";
    return false;
  }
  return true;
}

bool parseSendOptions(const Arguments& arguments, SendOptions* options, std::string* error) {
  bool haveText = false;
  bool haveDevice = false;
  base::OptionReader reader(arguments);
  while (reader.next()) {
    const std::string& word = reader.word();
    if (!reader.isOption()) {
      if (haveDevice) {
        options->outgoing.paths.push_back(base::toWide(word));
      } else if (looksLikeAddress(word)) {
        if (!parseAddressAndPort(word, options)) {
          *error = "\"" + word + "\" is not an IPv4 address with an optional :PORT";
          return false;
        }
        haveDevice = true;
      } else {
        if (base::trimSpace(word).empty()) {
          *error = "no device to send to: give an address, a device's name or a fingerprint's start";
          return false;
        }
        // Kept as typed, spaces around it included; only the check above trims. host stays empty,
        // which tells a search from an address.
        options->deviceName = word;
        haveDevice = true;
      }
    } else if (word == "--json" || word == "--skip-missing") {
      if (!reader.noValue(error)) return false;
      (word == "--json" ? options->json : options->skipMissing) = true;
    } else if (word == "--fingerprint") {
      if (!reader.value(&options->fingerprint, error)) return false;
      // Trimmed before it is measured, so that spaces cannot make up the shortest length.
      options->fingerprint = base::trimSpace(options->fingerprint);
      if (options->fingerprint.size() < kShortestFingerprintPrefix) {
        *error = "--fingerprint needs at least the first " + std::to_string(kShortestFingerprintPrefix) +
                 " characters of the device's fingerprint";
        return false;
      }
    } else if (word == "--pin" || word == "--alias" || word == "--text") {
      std::string value;
      if (!reader.value(&value, error)) return false;
      if (word == "--pin") {
        if (value.empty()) {
          *error = "--pin needs a PIN";
          return false;
        }
        options->pin = value;
      } else if (word == "--alias") {
        if (!checkAlias(value, error)) return false;
        options->alias = value;
      } else {
        if (value.empty()) {
          *error = "--text needs a text; an empty one is not sent";
          return false;
        }
        if (value.size() > kLongestText) {
          *error = tooLongText("--text");
          return false;
        }
        // Assigned either way, so the last --text decides: after "--text - --text hi" standard
        // input is not read. With "-" the dash itself lands in outgoing.text and has to be
        // replaced by what was read.
        options->textFromInput = value == "-";
        haveText = true;
        options->outgoing.kind = localsend::Outgoing::Kind::text;
        options->outgoing.text = value;
      }
    } else {
      return reader.unknown(error);
    }
  }
  if (!haveDevice) {
    *error = "no device to send to: give an address, a device's name or a fingerprint's start";
    return false;
  }
  // A device is certain at this point, so an empty deviceName means it was given by address.
  if (!options->fingerprint.empty() && options->deviceName.empty()) {
    *error = "--fingerprint chooses among the devices of a name; a device given by its address is sent to as it is";
    return false;
  }
  // Equal sides mean both or neither: "--text hi" without paths compares true with false and
  // passes, with a path it is true and true and fails.
  if (haveText == !options->outgoing.paths.empty()) {
    *error = haveText ? "give either paths or --text TEXT, not both" : "nothing to send: give paths or --text TEXT";
    return false;
  }
  return true;
}

}  // namespace ferrolan_cli
