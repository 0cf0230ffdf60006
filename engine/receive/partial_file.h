// One received file on its way into the receive folder: written into a hidden
// partial file (".name.rdpart") that lies directly in the receive folder and carries
// the partial-file mark (so the sweep deletes it after a crash and nothing else),
// checked against the declared size and SHA-256, marked with its origin, given the
// sender's file times, and renamed into place without replacing anything. Owned by
// the one upload that writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/file_time.h"
#include "engine/receive/file_pipeline.h"
#include "engine/receive/safe_names.h"
#include "engine/receive/store_file_system.h"

namespace localsend {

class Sha256;

// Failure classes of finish, worst last: the sender's side, a checksum that did
// not agree, this side.
enum FailureClass : std::int32_t { kSenderSide = 0, kChecksum = 1, kThisSide = 2 };

class PartialFile {
 public:
  // Makes the folder of finalPath (below root) and a new partial file for it.
  // declaredChecksum may be empty (no check). Gives none with a reason.
  static std::optional<PartialFile> create(const std::u16string& finalPath, std::uint64_t declared,
                                           const std::string& declaredChecksum, const std::u16string& root,
                                           std::string* reason);

  PartialFile(PartialFile&&) noexcept;
  PartialFile& operator=(PartialFile&&) noexcept;
  // Deletes the partial file unless it was finished.
  ~PartialFile();

  // Refused once closed, for bytes past the declared size, and once writing has
  // failed (which may show a few hundred KiB after the bytes that did not fit).
  bool write(std::string_view bytes);
  // Where the next bytes may be read so that write takes them without a copy; never
  // past the declared size, empty when nothing more is taken.
  std::span<char> room();

  // The sender's times for the file, set when it is finished; a time before 1970 or
  // more than a day ahead of this computer's clock is left out.
  void setTimes(const FileMetadata& times) { times_ = times; }

  // Checks size and checksum, marks the origin, sets the times and renames into place
  // (numbering when the name is taken). On failure the partial file is gone and
  // failureClass says whose fault it was.
  bool finish(std::string_view origin, std::u16string* finalPathOut, std::string* reason, std::int32_t* failureClass);

  // Closes and deletes the partial file; later calls do nothing.
  void discard();

  const std::u16string& partialPath() const { return partialPath_; }
  // The bytes taken so far.
  std::uint64_t written() const { return written_; }

 private:
  PartialFile() = default;
  void reportMarkFailure(int error) const;

  std::u16string finalPath_;
  std::u16string partialPath_;
  std::u16string partialName_;
  SystemHandle partialFolder_;
  SystemHandle finalFolder_;
  std::unique_ptr<FilePipeline> pipeline_;  // owns the open partial file
  std::uint64_t written_ = 0;
  std::uint64_t declared_ = 0;
  std::string declaredChecksum_;
  std::unique_ptr<Sha256> hash_;  // only when a checksum was declared; fed by pipeline_
  FileMetadata times_;
  bool closed_ = false;
};

}  // namespace localsend
