/*
 * Translates between the JSON of a prepare-upload request and its records, in both directions.
 * Reading is all or nothing: the sender's description, the file count and then each file must
 * pass, and the first failure drops the whole request. The writing side leaves out optional
 * members that have no value. The remaining helpers work on the records that come out of reading,
 * so they rely on its bounds.
 */
#include "engine/core/prepare_upload.h"

#include <cmath>
#include <limits>
#include <set>

#include "engine/core/peer_input.h"

namespace localsend {
namespace {

// The upper bound 9e15 lies below 2^53 (about 9.007e15), where a double still holds every whole
// number exactly, so the later cast to 64 bits loses nothing. 1.5 fails the floor test, and NaN
// fails the comparisons.
bool wholeSize(const base::Json& size) {
  return size.isNumber() && size.number >= 0 && size.number <= kMaxDeclaredSize &&
         std::floor(size.number) == size.number;
}

std::optional<FileTime> readTime(const base::Json& value) {
  return value.isString() ? parseIsoTime(value.string) : std::nullopt;
}

FileMetadata readMetadata(const base::Json& value) {
  FileMetadata metadata;
  if (!value.isObject()) return metadata;
  metadata.modified = readTime(value.get("modified"));
  metadata.accessed = readTime(value.get("accessed"));
  return metadata;
}

std::optional<FileInfo> readFile(const std::string& memberName, const base::Json& value) {
  if (!value.isObject()) return std::nullopt;
  FileInfo file;
  const base::Json& id = value.get("id");
  // The member name stands in only when "id" is not a string; an "id" that is an empty string is
  // kept and then refused below.
  file.id = id.isString() ? id.string : memberName;
  if (file.id.empty() || file.id.size() > 128) return std::nullopt;
  file.fileName = value.get("fileName").str();
  if (file.fileName.empty() || file.fileName.size() > 4096) return std::nullopt;
  const base::Json& size = value.get("size");
  if (!wholeSize(size)) return std::nullopt;
  file.size = static_cast<std::uint64_t>(size.number);
  // These three are cut to their limits when too long, while an id or file name over its limit
  // refuses the file.
  file.fileType = cleanText(value.get("fileType").str(), 128);
  file.sha256 = cleanText(value.get("sha256").str(), 128);
  file.preview = cleanText(value.get("preview").str(), 65536);
  file.metadata = readMetadata(value.get("metadata"));
  return file;
}

base::Json metadataJson(const FileMetadata& metadata) {
  base::Json written = base::Json(base::Json::Object{});
  std::string modified = metadata.modified ? isoTimeText(*metadata.modified) : std::string();
  std::string accessed = metadata.accessed ? isoTimeText(*metadata.accessed) : std::string();
  // isoTimeText gives empty text for a time it cannot write, such as one before 1970, so that time
  // is left out instead of being sent as an empty string.
  if (!modified.empty()) written.set("modified", modified);
  if (!accessed.empty()) written.set("accessed", accessed);
  return written;
}

}  // namespace

std::optional<PrepareUploadRequest> parsePrepareUpload(const base::Json& value) {
  if (!value.isObject()) return std::nullopt;
  std::optional<DeviceInfo> info = parseDeviceInfo(value.get("info"));
  if (!info) return std::nullopt;
  const base::Json& files = value.get("files");
  if (!files.isObject()) return std::nullopt;
  const base::Json::Object& members = files.members();
  // Checked before anything is reserved or read, so the member count bounds both the allocation
  // and the loop.
  if (members.empty() || members.size() > kMaxDeclaredFiles) return std::nullopt;

  PrepareUploadRequest request;
  request.info = std::move(*info);
  request.files.reserve(members.size());
  std::set<std::string> seenIds;
  for (const auto& [name, member] : members) {
    std::optional<FileInfo> file = readFile(name, member);
    // Ids are compared, not member names, because a file's own "id" may differ from its key:
    // members "a" and "b" that both say "x" refuse the request.
    if (!file || !seenIds.insert(file->id).second) return std::nullopt;
    request.files.push_back(std::move(*file));
  }
  return request;
}

base::Json prepareUploadBody(const DeviceInfo& own, const std::vector<FileInfo>& files) {
  base::Json declared = base::Json(base::Json::Object{});
  for (const FileInfo& file : files) {
    base::Json entry = base::Json::makeObject({
        {"id", file.id},
        {"fileName", file.fileName},
        {"size", file.size},
        {"fileType", file.fileType.empty() ? std::string("application/octet-stream") : file.fileType},
    });
    if (!file.sha256.empty()) entry.set("sha256", file.sha256);
    if (!file.preview.empty()) entry.set("preview", file.preview);
    base::Json metadata = metadataJson(file.metadata);
    if (!metadata.members().empty()) entry.set("metadata", metadata);
    // The id is the key here, so the caller must pass files with distinct ids for each to keep its
    // own member.
    declared.set(file.id, entry);
  }
  return base::Json::makeObject({{"info", deviceInfoJson(own, true)}, {"files", declared}});
}

bool isTextMessage(const PrepareUploadRequest& request) {
  if (request.files.size() != 1) return false;
  const FileInfo& file = request.files.front();
  // rfind with position 0 can match only at the start, so "text/plain" passes and
  // "application/text/x" does not. The comparison is case-sensitive.
  bool textType = file.fileType == "text" || file.fileType.rfind("text/", 0) == 0;
  return textType && !file.preview.empty();
}

std::uint64_t totalSize(const std::vector<FileInfo>& files) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t sum = 0;
  for (const FileInfo& file : files) {
    // Compared before adding, since the sum itself would wrap. sum never exceeds kMost, so the
    // subtraction cannot go below zero.
    if (file.size > kMost - sum) return kMost;
    sum += file.size;
  }
  return sum;
}

}  // namespace localsend
