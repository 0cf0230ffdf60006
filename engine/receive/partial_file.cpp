#include "engine/receive/partial_file.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "engine/receive/safe_names.h"
#include "engine/security/hash.h"
#include "base/log.h"
#include "base/path_component.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr unsigned kPartialCandidates = 100;
constexpr unsigned kLastRenameNumber = 9998;

// The folder part of path, without its last separator; "." for a bare name.
std::u16string folderOf(const std::u16string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? std::u16string(1, kPathSeparator) : path.substr(0, slash);
}

std::u16string withSeparator(const std::u16string& root) {
  return root.empty() || root.back() == kPathSeparator ? root : root + kPathSeparator;
}

std::u16string partialCandidate(const std::u16string& fileName, unsigned n) {
  std::u16string name = u"." + fileName;
  if (n > 0) name += u"." + base::toWide(std::to_string(n));
  return name + std::u16string(kPartialSuffix);
}

std::string numbered(const char* what, int error) { return std::string(what) + " (" + std::to_string(error) + ")"; }

}  // namespace

std::optional<PartialFile> PartialFile::create(const std::u16string& finalPath, std::uint64_t declared,
                                               const std::string& declaredChecksum, const std::u16string& root,
                                               std::string* reason) {
  PartialFile file;
  file.finalPath_ = finalPath;
  file.declared_ = declared;
  file.declaredChecksum_ = declaredChecksum;
  if (!declaredChecksum.empty()) file.hash_ = std::make_unique<Sha256>();

  // Below the receive folder every folder is opened without following links; a
  // path outside it (no root given) is the caller's own and opened as it is.
  int error = 0;
  std::u16string rootPrefix = withSeparator(root);
  bool belowRoot =
      !root.empty() && finalPath.size() > rootPrefix.size() && finalPath.compare(0, rootPrefix.size(), rootPrefix) == 0;
  std::optional<SystemHandle> finalFolder;
  if (belowRoot) {
    std::u16string relative = finalPath.substr(rootPrefix.size());
    std::size_t slash = relative.rfind(kPathSeparator);
    finalFolder = openFolderBelow(root, slash == std::u16string::npos ? u"" : relative.substr(0, slash), &error);
  } else {
    finalFolder = openFolderBelow(folderOf(finalPath), u"", &error);
  }
  if (!finalFolder) {
    *reason = "the folder could not be made";
    return std::nullopt;
  }
  file.finalFolder_ = std::move(*finalFolder);

  // Partial files lie directly in the receive folder so one sweep finds them all.
  std::u16string partialFolderPath = root.empty() ? folderOf(finalPath) : root;
  std::optional<SystemHandle> partialFolder = openFolderBelow(partialFolderPath, u"", &error);
  if (!partialFolder) {
    *reason = "the folder could not be made";
    return std::nullopt;
  }
  file.partialFolder_ = std::move(*partialFolder);

  std::u16string fileName = base::lastComponent(finalPath);
  for (unsigned n = 0; n < kPartialCandidates; ++n) {
    std::u16string candidate = partialCandidate(fileName, n);
    std::optional<SystemHandle> handle = createNewFile(file.partialFolder_, candidate, &error);
    if (handle) {
      // Unmarked where the file system keeps no mark: the sweep goes by the name there.
      markPartial(*handle);
      file.pipeline_ = std::make_unique<FilePipeline>(std::move(*handle), file.hash_.get(), declared);
      file.partialName_ = candidate;
      file.partialPath_ = withSeparator(partialFolderPath) + candidate;
      return file;
    }
    if (!nameTaken(error)) break;
  }
  *reason = numbered("the file could not be made", error);
  return std::nullopt;
}

PartialFile::PartialFile(PartialFile&&) noexcept = default;

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
  if (this != &other) {
    discard();
    finalPath_ = std::move(other.finalPath_);
    partialPath_ = std::move(other.partialPath_);
    partialName_ = std::move(other.partialName_);
    partialFolder_ = std::move(other.partialFolder_);
    finalFolder_ = std::move(other.finalFolder_);
    pipeline_ = std::move(other.pipeline_);
    written_ = other.written_;
    declared_ = other.declared_;
    declaredChecksum_ = std::move(other.declaredChecksum_);
    hash_ = std::move(other.hash_);
    times_ = other.times_;
    closed_ = other.closed_;
    other.closed_ = true;
  }
  return *this;
}

PartialFile::~PartialFile() { discard(); }

bool PartialFile::write(std::string_view bytes) {
  if (closed_ || !pipeline_ || bytes.size() > declared_ - written_) return false;
  if (!pipeline_->put(bytes)) return false;
  written_ += bytes.size();
  return true;
}

std::span<char> PartialFile::room() {
  if (closed_ || !pipeline_ || written_ == declared_) return {};
  std::span<char> place = pipeline_->room();
  return place.first(static_cast<std::size_t>(std::min<std::uint64_t>(place.size(), declared_ - written_)));
}

void PartialFile::discard() {
  if (closed_ || !partialFolder_.valid()) return;
  closed_ = true;
  if (pipeline_) {
    pipeline_->stop();
    pipeline_->closeFile();
  }
  removeFile(partialFolder_, partialName_);
}

bool PartialFile::finish(std::string_view origin, std::u16string* finalPathOut, std::string* reason,
                         std::int32_t* failureClass) {
  if (closed_ || !pipeline_) return false;
  auto fail = [&](std::string why, std::int32_t whose) {
    discard();
    *reason = std::move(why);
    *failureClass = whose;
    return false;
  };
  if (written_ != declared_) return fail("it came short", kSenderSide);
  if (!pipeline_->finish()) return fail(numbered("it could not be written", pipeline_->failure()), kThisSide);
  if (hash_ && !base::equalsNoCase(hash_->hex(), declaredChecksum_)) {
    return fail("its checksum does not agree", kChecksum);
  }

  // A file whose mark cannot be set is kept all the same: the mark is advice.
  if (int error = markOrigin(pipeline_->file(), origin); error != 0) reportMarkFailure(error);
  // Set after the last write and the marks, and before the close: nothing changes the
  // times after this. A file whose times cannot be set is kept with its own.
  FileTime now = wallClockNow();
  FileMetadata times;
  if (times_.modified && saneFileTime(*times_.modified, now)) times.modified = times_.modified;
  if (times_.accessed && saneFileTime(*times_.accessed, now)) times.accessed = times_.accessed;
  if (times.modified || times.accessed) setFileTimes(pipeline_->file(), times);
  pipeline_->closeFile();

  // The partial file is hidden by its name (and, on Windows, by the attribute that is
  // its mark), so the rename that gives the final name makes the file visible.
  std::u16string folder = folderOf(finalPath_);
  std::u16string fileName = base::lastComponent(finalPath_);
  std::u16string target = fileName;
  for (unsigned n = 1;; ++n) {
    int error = renameNoReplace(partialFolder_, partialName_, finalFolder_, target);
    if (error == 0) break;
    if (!nameTaken(error)) return fail(numbered("it could not be renamed", error), kThisSide);
    if (n > kLastRenameNumber) return fail("no free name for it", kThisSide);
    target = numberedName(fileName, n, false);
  }
  closed_ = true;
  // Only now is it a received file, which the sweep must never take: until the rename
  // worked it keeps the partial mark, so a partial file that could neither be renamed
  // nor removed (a folder turned read-only) is still swept at the next start. A file
  // left hidden is worth a word.
  if (int error = unmarkPartialAt(finalFolder_, target); error != 0)
    base::logWarning(numbered("a received file stays hidden: its attributes could not be set", error));
  *finalPathOut = withSeparator(folder) + target;
  return true;
}

void PartialFile::reportMarkFailure(int error) const {
  static std::mutex reportedLock;
  static std::set<std::string> reportedVolumes;
  std::string volume = volumeOf(pipeline_->file());
  {
    std::lock_guard<std::mutex> lock(reportedLock);
    if (!reportedVolumes.insert(volume).second) return;
  }
  if (lacksOriginMarks(error)) {
    base::logWarning("received files on this disk are not marked as from the internet: it has no named streams");
  } else {
    base::logWarning(numbered("received files could not be marked as from the internet", error));
  }
}

}  // namespace localsend
