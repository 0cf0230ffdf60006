// The LocalSend prepare-upload request: the files a sender declares, read with
// every count and string bounded, and written by the sending side. Also the
// endpoint paths both sides use and the text-message form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/core/device_info.h"
#include "engine/core/file_time.h"

namespace localsend {

// Every endpoint is this prefix followed by its name: "register", "info",
// "prepare-upload", "upload", "cancel".
inline constexpr std::string_view kApiPrefix = "/api/localsend/v2/";
// The path of an endpoint of the protocol ("register", "upload", ...).
inline std::string apiPath(std::string_view name) { return std::string(kApiPrefix) + std::string(name); }

// More declared files than this refuse the request; the receiver answers it with
// 413 "Too many files" rather than as malformed, so it checks the count itself.
inline constexpr std::size_t kMaxDeclaredFiles = 10000;
inline constexpr double kMaxDeclaredSize = 9e15;

struct FileInfo {
  std::string id;        // 1 to 128 bytes, unique within its request
  std::string fileName;  // 1 to 4096 bytes as sent; the file store makes it safe
  std::uint64_t size = 0;
  std::string fileType;   // at most 128 bytes
  std::string sha256;     // at most 128 bytes, may be empty
  std::string preview;    // at most 65536 bytes; the text of a text message
  FileMetadata metadata;  // the file's times where the sender gave them
};

struct PrepareUploadRequest {
  DeviceInfo info;
  std::vector<FileInfo> files;  // ascending byte-wise order of the "files" member names
};

// None unless every member is acceptable; the reason is deliberately not told, the
// receiver answers every refusal alike. A file's "metadata" never refuses: what is not
// an object, or a time that cannot be read, is left out.
std::optional<PrepareUploadRequest> parsePrepareUpload(const base::Json& value);

// The sending side's request body: "info" with port and protocol, and one member
// per file keyed by its id, with "metadata" when the file has times that can be written.
base::Json prepareUploadBody(const DeviceInfo& own, const std::vector<FileInfo>& files);

// Exactly one file of type "text" or "text/...", with a preview: answered 204 and
// shown as a message, no session is made.
bool isTextMessage(const PrepareUploadRequest& request);

// The sum of the sizes, held at the largest 64-bit value instead of wrapping.
std::uint64_t totalSize(const std::vector<FileInfo>& files);

}  // namespace localsend
