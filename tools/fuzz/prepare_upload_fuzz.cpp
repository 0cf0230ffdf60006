// Feeds arbitrary bodies through the receiver's prepare-upload path: the bounded
// parse, then the request reader. Whatever is accepted must hold to the bounds the
// receiver relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/core/peer_input.h"
#include "engine/core/prepare_upload.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<base::Json> value = localsend::parseBoundedJson(body, localsend::kPrepareUploadTokenLimit);
  if (!value) return 0;
  std::optional<localsend::PrepareUploadRequest> request = localsend::parsePrepareUpload(*value);
  if (!request) return 0;

  const localsend::DeviceInfo& info = request->info;
  check(!info.alias.empty() && info.alias.size() <= 128);
  check(!info.fingerprint.empty() && info.fingerprint.size() <= 128);
  check(info.version.size() <= 16 && info.deviceModel.size() <= 64);
  check(info.port >= 1 && info.port <= 65535);
  check(!request->files.empty() && request->files.size() <= localsend::kMaxDeclaredFiles);
  std::set<std::string> ids;
  for (const localsend::FileInfo& file : request->files) {
    check(!file.id.empty() && file.id.size() <= 128 && ids.insert(file.id).second);
    check(!file.fileName.empty() && file.fileName.size() <= 4096);
    check(file.size <= 9000000000000000ull);
    check(file.fileType.size() <= 128 && file.sha256.size() <= 128 && file.preview.size() <= 65536);
  }
  // What the receiver writes back must read again as the same request.
  std::optional<localsend::PrepareUploadRequest> again =
      localsend::parsePrepareUpload(localsend::prepareUploadBody(info, request->files));
  check(again.has_value() && again->files.size() == request->files.size());
  localsend::totalSize(request->files);
  localsend::isTextMessage(*request);
  return 0;
}
