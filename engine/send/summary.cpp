/*
 * Counts files and bytes of the chosen paths until a deadline or the send limit stops it. One
 * Summary is shared by the loop over the paths and the two callbacks handed to the folder walk.
 * Whichever of them stops first sets partial, and from then on the loop only collects names.
 */
#include "engine/send/summary.h"

#include <limits>

#include "base/path_component.h"
#include "base/text.h"
#include "engine/core/clock.h"
#include "engine/send/file_collection.h"
#include "engine/send/folder_walk.h"

namespace localsend {
namespace {

constexpr std::size_t kSummaryNames = 3;
// Looking at the clock for every file would cost more than counting it.
constexpr std::uint64_t kFilesPerClockCheck = 64;

std::int64_t deadlineAfter(std::int64_t nowNs, std::int64_t budgetMs) {
  constexpr std::int64_t kNsPerMs = 1'000'000;
  // With no budget the deadline is now, so inTime fails from the start and only names are
  // gathered.
  if (budgetMs <= 0) return nowNs;
  // Dividing the room that is left avoids the overflow that multiplying a huge budget would cause;
  // such a budget means no deadline.
  if (budgetMs > (std::numeric_limits<std::int64_t>::max() - nowNs) / kNsPerMs)
    return std::numeric_limits<std::int64_t>::max();
  return nowNs + budgetMs * kNsPerMs;
}

}  // namespace

Summary summarize(const std::vector<std::u16string>& paths, std::int64_t budgetMs) {
  return summarize(paths, budgetMs, steadyNow);
}

Summary summarize(const std::vector<std::u16string>& paths, std::int64_t budgetMs,
                  const std::function<std::int64_t()>& steadyNowNs) {
  Summary summary;
  const std::int64_t deadline = deadlineAfter(steadyNowNs(), budgetMs);
  const auto inTime = [&] { return steadyNowNs() < deadline; };
  std::uint64_t seenInFolders = 0;

  // False goes back to the walk together with partial, so the loop below does not start counting
  // the next path either.
  const OnWalkedFile onFile = [&](const std::u16string&, const std::string&, std::uint64_t size) {
    ++summary.files;
    summary.bytes += size;
    // seenInFolders runs on across folders, so many small ones still reach a clock check at the
    // 64th, 128th and later files.
    if (summary.files >= kMaxSendFiles || (++seenInFolders % kFilesPerClockCheck == 0 && !inTime())) {
      summary.partial = true;
      return false;
    }
    return true;
  };
  const BeforeFolder beforeFolder = [&] {
    if (inTime()) return true;
    summary.partial = true;
    return false;
  };

  for (const auto& path : paths) {
    // The view always names the first items, even when there was no time to count them.
    const std::string name = base::toUtf8(base::lastComponent(path));
    if (summary.names.size() < kSummaryNames) summary.names.push_back(name);
    // Exactly 10,000 plain files with no path after them leave partial unset; one more path fails
    // this test and sets it.
    if (!summary.partial && summary.files < kMaxSendFiles && inTime()) {
      if (isNetworkPath(path)) {
        // Listing a share could take long: it counts as one file of unknown size.
        ++summary.files;
        ++summary.onNetwork;
      } else if (const auto item = readItem(path)) {
        if (item->kind == ItemKind::folder) {
          walkFolder(path, name, 0, onFile, beforeFolder);
        } else if (item->kind == ItemKind::file) {
          // A link's size comes from opening the path rather than from the item; a file without a
          // size is not counted.
          const auto size = item->link ? sizeByOpening(path) : item->size;
          if (size) {
            ++summary.files;
            summary.bytes += *size;
          }
        }
      }
      continue;
    }
    summary.partial = true;
    // Nothing more will be counted, so the loop goes on only while names are still wanted.
    if (summary.names.size() == kSummaryNames) break;
  }
  // Set only after the loop: setting partial at the first network path would keep the paths after
  // it from being counted.
  if (summary.onNetwork != 0) summary.partial = true;
  return summary;
}

}  // namespace localsend
