/*
 * Swaps staged entries into the program folder and can undo it from a record. swapIn walks the
 * names from listStageEntries, moves an entry of the same name to the backup before the staged one
 * takes its place, and notes each finished move in MovedEntries; rollBack reads that record from
 * the end. Both move through moveWithRetry, so an entry that is busy for a moment does not fail
 * the update.
 */
#include "updater/swap.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "updater/files.h"
#include "updater/time_scale.h"

namespace ostrival {
namespace {

// 40 attempts have 39 pauses between them, so one busy entry can hold things up for about 39 * 250
// ms = 9.75 s before scaling.
constexpr int kMoveAttempts = 40;
constexpr std::chrono::milliseconds kMoveRetryPause(250);

void report(const LogFunction& log, const std::string& message) {
  if (log) log(message);
}

bool equalsDataIgnoringCase(const std::string& name) {
  static const char kData[] = "data";
  if (name.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kData[i]) return false;
  }
  return true;
}

// The length of the UTF-8 sequence that starts with this byte; 0 for a byte that starts none.
unsigned sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x06) return 2;
  if ((lead >> 4) == 0x0E) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

// The code point of the well-formed sequence of that length at name[at], or nullopt.
std::optional<char32_t> decodeAt(const std::string& name, size_t at, unsigned length) {
  // Both tables are indexed by the sequence length, 1 to 4; entry 0 is only a filler.
  static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (length == 0 || at + length > name.size()) return std::nullopt;
  char32_t point = static_cast<unsigned char>(name[at]) & kLeadMask[length];
  for (unsigned k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(name[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  // A value below the smallest for its length is an overlong form: C0 AF decodes to 0x2F, under
  // the 0x80 two bytes must reach. Surrogates and values past U+10FFFF are refused too.
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
  return point;
}

// The name as UTF-16 code units, so names sort the same on every platform. Bytes that
// are not UTF-8 count as U+FFFD; ties between such names fall back to byte order.
std::u16string utf16Units(const std::string& name) {
  std::u16string units;
  size_t at = 0;
  while (at < name.size()) {
    unsigned length = sequenceLength(static_cast<unsigned char>(name[at]));
    auto point = decodeAt(name, at, length);
    if (!point) {
      units.push_back(u'\uFFFD');
      // Only the one bad byte is skipped, so a valid character right after it is still decoded.
      ++at;
      continue;
    }
    if (*point >= 0x10000) {
      // U+1F600 leaves the offset 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D
      // DE00.
      char32_t offset = *point - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(*point));
    }
    at += length;
  }
  return units;
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) { return folder + kPathSeparator + name; }

bool moveWithRetry(const std::string& from, const std::string& to, const LogFunction& log) {
  int error = 0;
  for (int attempt = 1; attempt <= kMoveAttempts; ++attempt) {
    MoveFailure failure = moveEntry(from, to, &error);
    if (failure == MoveFailure::none) return true;
    // The last attempt leaves here too, so no pause is spent when no further try follows.
    if (failure == MoveFailure::stop || attempt == kMoveAttempts) break;
    std::this_thread::sleep_for(scaled(kMoveRetryPause));
  }
  report(log, "move failed (" + std::to_string(error) + "): " + from + " -> " + to);
  // Set after the logging, which may itself change errno.
  errno = error;
  return false;
}

std::vector<std::string> listStageEntries(const std::string& stage) {
  auto listed = listFolder(stage);
  if (!listed) return {};
  std::vector<std::pair<std::u16string, std::string>> keyed;
  // The std::move here is only a cast; the name is moved out when the pair is built, after
  // utf16Units has read it.
  for (std::string& name : *listed)
    if (!equalsDataIgnoringCase(name)) keyed.emplace_back(utf16Units(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

bool swapIn(const UpdatePaths& paths, MovedEntries& moved, const LogFunction& log, bool* rolledBack) {
  if (rolledBack != nullptr) *rolledBack = true;
  // Asked before makeFolder, because afterwards the folder exists either way.
  bool backupExisted = entryExists(paths.backup);
  if (!makeFolder(paths.backup)) {
    report(log, "cannot create the backup folder " + paths.backup);
    return false;
  }
  moved.madeBackupFolder = !backupExisted;
  for (const std::string& name : listStageEntries(paths.stage)) {
    std::string target = joinPath(paths.app, name);
    bool ok = true;
    if (entryExists(target)) {
      ok = moveWithRetry(target, joinPath(paths.backup, name), log);
      // Noted before the second move is tried: if the staged entry then fails to go in, rollBack
      // still knows to bring the old one back.
      if (ok) moved.backedUp.push_back(name);
    }
    if (ok) {
      ok = moveWithRetry(joinPath(paths.stage, name), target, log);
      if (ok) moved.swappedIn.push_back(name);
    }
    if (!ok) {
      bool undone = rollBack(paths, moved, log);
      if (rolledBack != nullptr) *rolledBack = undone;
      return false;
    }
  }
  report(log, "swapped in " + std::to_string(moved.swappedIn.size()) + " entries, backed up " +
                  std::to_string(moved.backedUp.size()));
  return true;
}

bool rollBack(const UpdatePaths& paths, const MovedEntries& moved, const LogFunction& log) {
  bool allBack = true;
  // The new entries leave first, because they occupy the names the backed-up ones return to and a
  // move does not replace. A failed move only clears allBack; the rest are still tried.
  for (auto name = moved.swappedIn.rbegin(); name != moved.swappedIn.rend(); ++name)
    if (!moveWithRetry(joinPath(paths.app, *name), joinPath(paths.stage, *name), log)) allBack = false;
  for (auto name = moved.backedUp.rbegin(); name != moved.backedUp.rend(); ++name)
    if (!moveWithRetry(joinPath(paths.backup, *name), joinPath(paths.app, *name), log)) allBack = false;
  report(log, allBack ? "rolled back" : "rollback incomplete");
  return allBack;
}

}  // namespace ostrival
