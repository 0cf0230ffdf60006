#include "cli/receive_options.h"

#include "engine/http/address.h"
#include "engine/http/reader.h"
#include "sdk/text.h"

namespace ferrolan_cli {

bool parseAddressOption(const std::string& text, localsend::Network* network) {
  std::string address = text;
  std::uint64_t prefix = 24;
  std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    address = text.substr(0, slash);
    if (!localsend::http::parseDecimal(text.substr(slash + 1), &prefix) || prefix > 32) return false;
  }
  std::uint32_t value = localsend::parseAddress(address);
  if (value == 0) return false;
  network->addressText = localsend::addressText(value);
  network->address = value;
  network->prefixLength = static_cast<std::int32_t>(prefix);
  network->receiving = true;
  return true;
}

bool parseReceiveOptions(const Arguments& arguments, ReceiveOptions* options, std::string* error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--accept") {
      options->accept = true;
      continue;
    }
    bool takesValue = name == "--folder" || name == "--pin" || name == "--alias" ||
                      name == "--port" || name == "--address" || name == "--reserve";
    if (!takesValue) {
      *error = "unknown option \"" + name + "\"";
      return false;
    }
    if (i + 1 >= arguments.size()) {
      *error = name + " needs a value";
      return false;
    }
    const std::string& value = arguments[++i];
    std::uint64_t number = 0;
    if (name == "--folder") {
      options->folder = rendalo::toWide(value);
    } else if (name == "--pin") {
      options->pin = value;
    } else if (name == "--alias") {
      if (value.empty()) {
        *error = "--alias needs a name";
        return false;
      }
      options->alias = value;
    } else if (name == "--port") {
      if (!localsend::http::parseDecimal(value, &number) || number < 1 || number > 65535) {
        *error = "--port needs a port number";
        return false;
      }
      options->port = static_cast<int>(number);
    } else if (name == "--reserve") {
      if (!localsend::http::parseDecimal(value, &number)) {
        *error = "--reserve needs a byte count";
        return false;
      }
      options->reserve = number;
    } else {
      localsend::Network network;
      if (!parseAddressOption(value, &network)) {
        *error = "--address needs A.B.C.D/PREFIX, not \"" + value + "\"";
        return false;
      }
      options->addresses.push_back(network);
    }
  }
  return true;
}

}  // namespace ferrolan_cli
