#include "cli/discover_options.h"

#include "base/option_reader.h"
#include "cli/receive_options.h"
#include "engine/http/reader.h"

namespace ferrolan_cli {

bool parseDiscoverOptions(const Arguments& arguments, DiscoverOptions* options, std::string* error) {
  base::OptionReader reader(arguments);
  while (reader.next()) {
    const std::string& word = reader.word();
    if (!reader.isOption()) {
      *error = "discover takes no argument \"" + word + "\"";
      return false;
    }
    if (word == "--json") {
      if (!reader.noValue(error)) return false;
      options->json = true;
      continue;
    }
    if (word != "--seconds" && word != "--alias" && word != "--address") return reader.unknown(error);
    std::string value;
    if (!reader.value(&value, error)) return false;
    if (word == "--address") {
      if (!addAddressOption(value, &options->addresses, error)) return false;
      continue;
    }
    if (word == "--alias") {
      if (!checkAlias(value, error)) return false;
      options->alias = value;
      continue;
    }
    std::uint64_t seconds = 0;
    if (!localsend::http::parseDecimal(value, &seconds) || seconds < 1 || seconds > kLongestSearchSeconds) {
      *error = "--seconds needs a whole number from 1 to 3600, not \"" + value + "\"";
      return false;
    }
    options->seconds = static_cast<int>(seconds);
  }
  return true;
}

}  // namespace ferrolan_cli
