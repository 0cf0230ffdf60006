// Feeds arbitrary bytes to the HTTP reader as requests and as responses, in
// pieces whose size the input chooses, and reads heads and bodies until the
// stream gives out. The reader must never crash, hang or hand out more body bytes
// than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/http/reader.h"
#include "tests/engine/http/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool request = (data[0] & 1) != 0;
  const std::size_t piece = 1 + (data[0] >> 1);
  const std::uint64_t limit = 1 + data[1] * 64u;
  testing_support::MemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 2, size - 2), piece);
  localsend::http::Reader reader(stream);
  localsend::http::Head head;
  for (int message = 0; message < 64; ++message) {
    if (reader.readHead(head, request, 2048) != localsend::http::ReadResult::Ok) break;
    std::uint64_t handed = 0;
    std::uint64_t count = 0;
    unsigned char seen = 0;
    // Touches every byte handed out, so a piece outside the buffer shows at once.
    auto sink = [&handed, &seen](const char* bytes, std::size_t length) {
      for (std::size_t i = 0; i < length; ++i) seen ^= static_cast<unsigned char>(bytes[i]);
      handed += length;
      return true;
    };
    auto result = reader.body(head, request, limit, sink, &count);
    if (count != handed || count > limit) std::abort();
    (void)seen;
    if (result != localsend::http::ReadResult::Ok) break;
  }
  return 0;
}
