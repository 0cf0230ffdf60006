// Expands what the user chose to send (files, folders, links, shares) into the exact
// files of one send, each with the name the receiver will see. The send job calls it
// on its own thread when a send starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/receive/prepare_upload.h"

namespace localsend {

// No send carries more files than receivers take; the quick summary stops counting
// here too.
inline constexpr std::uint64_t kMaxSendFiles = kMaxDeclaredFiles;

struct OutgoingFile {
  std::u16string path;   // full path to open when sending
  std::string fileName;  // the chosen item's own name, then "/" and the folders below it
  std::uint64_t size = 0;  // at collection time; the upload refuses a file that changed

  bool operator==(const OutgoingFile&) const = default;
};

// Paths that are gone, cannot be read or are neither files nor folders are skipped.
// Fails with "more than 10,000 files" or "no files (empty folders, or gone)".
bool collectFiles(const std::vector<std::u16string>& paths, std::vector<OutgoingFile>* files,
                  std::string* error);

}  // namespace localsend
