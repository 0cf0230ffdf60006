// Expands what the user chose to send (files, folders, links, shares) into the exact
// files of one send, each with the name the receiver will see. The send job calls it
// on its own thread when a send starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/prepare_upload.h"

namespace localsend {

// No send carries more files than receivers take; the quick summary stops counting
// here too.
inline constexpr std::uint64_t kMaxSendFiles = kMaxDeclaredFiles;

struct OutgoingFile {
  std::u16string path;     // full path to open when sending
  std::string fileName;    // the chosen item's own name, then "/" and the folders below it
  std::uint64_t size = 0;  // at collection time; the upload refuses a file that changed

  bool operator==(const OutgoingFile&) const = default;
};

// Something the send leaves out, with the reason in a few words ("not a file or
// folder"), so the user can be told what did not go.
struct SkippedItem {
  std::u16string path;
  std::string reason;

  bool operator==(const SkippedItem&) const = default;
};

// Paths that are gone, cannot be read or are neither files nor folders are skipped,
// and so are empty folders (nothing of them would arrive);
// when skipped is given it receives each of them, chosen paths and items inside the
// chosen folders alike (names that are not UTF-8 are left out without a word).
// Fails with "more than 10,000 files" or "no files (empty folders, or gone)".
// What happens to a file that does not open for reading: by default it is collected and
// its upload ends the send; the command line leaves such files out and names them.
enum class UnreadableFiles { collected, leftOut };

bool collectFiles(const std::vector<std::u16string>& paths, std::vector<OutgoingFile>* files, std::string* error,
                  std::vector<SkippedItem>* skipped = nullptr, UnreadableFiles unreadable = UnreadableFiles::collected);

}  // namespace localsend
