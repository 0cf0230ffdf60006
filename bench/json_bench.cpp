// Throughput of the JSON reader and writer on a prepare-upload body of about 1 MiB
// (the largest JSON the plug-in reads from a peer): an "info" object and a "files"
// object with a few thousand file entries, some with non-ASCII names and escapes.
// Prints json_parse_mb_s and json_dump_mb_s (MB = 10^6 bytes of JSON text).
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/json_bench
#include <chrono>
#include <cstdio>
#include <string>

#include "base/json.h"

namespace {

using base::Json;

std::string hexOf(unsigned seed, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += kDigits[(seed >> 16) & 0xF];
  }
  return out;
}

std::string prepareUploadText(std::size_t targetBytes) {
  Json info = Json::makeObject({{"alias", "Studio \xE7\x94\xB5\xE8\x84\x91"},
                                {"version", "2.1"},
                                {"deviceModel", "Linux"},
                                {"deviceType", "desktop"},
                                {"fingerprint", hexOf(1, 64)},
                                {"port", 53317},
                                {"protocol", "https"},
                                {"download", false}});
  Json files = Json(Json::Object{});
  std::string text;
  for (unsigned n = 0; text.size() < targetBytes; ++n) {
    std::string id = hexOf(n + 7, 32);
    std::string name = n % 3 == 0 ? "\xE7\x85\xA7\xE7\x89\x87 " + std::to_string(n) + ".jpg"
                                  : "holiday/\"best\" shot\t" + std::to_string(n) + ".jpg";
    files.set(id, Json::makeObject({{"id", id},
                                    {"fileName", name},
                                    {"size", static_cast<std::int64_t>(1000003) * n},
                                    {"fileType", "image/jpeg"},
                                    {"sha256", hexOf(n + 11, 64)},
                                    {"preview", n % 5 == 0 ? Json("a short preview text") : Json()}}));
    if (n % 256 == 0) text = Json::makeObject({{"info", info}, {"files", files}}).dump();
  }
  return Json::makeObject({{"info", info}, {"files", files}}).dump();
}

template <typename Work>
double megabytesPerSecond(std::size_t bytesPerRun, Work&& work) {
  using Clock = std::chrono::steady_clock;
  work();  // warm up
  std::size_t runs = 0;
  auto start = Clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    work();
    ++runs;
    elapsed = Clock::now() - start;
  } while (elapsed.count() < 2.0 || runs < 20);
  return static_cast<double>(bytesPerRun) * static_cast<double>(runs) / elapsed.count() / 1e6;
}

}  // namespace

int main() {
  const std::string text = prepareUploadText(1 << 20);
  const Json document = *Json::parse(text);
  std::size_t sink = 0;
  double parse = megabytesPerSecond(text.size(), [&] { sink += Json::parse(text)->members().size(); });
  double dump = megabytesPerSecond(text.size(), [&] { sink += document.dump().size(); });
  std::printf("json_document_bytes: %zu\n", text.size());
  std::printf("json_parse_mb_s: %.1f\n", parse);
  std::printf("json_dump_mb_s: %.1f\n", dump);
  return sink == 0;  // keeps the work from being optimised away
}
