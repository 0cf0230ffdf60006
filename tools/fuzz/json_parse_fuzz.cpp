// libFuzzer target for the JSON reader: whatever it reads must survive a round trip.
// The writer's text of a value, read again, gives the same text, so what the plug-in
// writes is always something the reader takes back unchanged.
//   tools/fuzz/run.sh json_parse 60
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<base::Json> value = base::Json::parse(text, &error);
  if (!value) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }
  std::string dumped = value->dump();
  std::optional<base::Json> again = base::Json::parse(dumped);
  if (!again || again->dump() != dumped) {
    std::fprintf(stderr, "round trip changed:\n%s\n%s\n", dumped.c_str(), again ? again->dump().c_str() : "(not read)");
    std::abort();
  }
  return 0;
}
