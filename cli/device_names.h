// The names of the devices seen lately, kept in a small cache file for the shell
// completions of "ferrolan-cli send": completing reads the file and never searches
// the network. The names come from other devices, so they are cleaned before they are
// kept (no control characters, no line breaks, a bounded length) and the file holds a
// bounded number of them; the completions still treat every name as plain text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_cli {

inline constexpr std::size_t kMostKeptDeviceNames = 64;
inline constexpr std::size_t kMostDeviceNameBytes = 128;

// The name as a peer's text is shown (base::shownText: one line of well-formed UTF-8,
// controls as spaces, direction and invisible marks as "_"), trimmed, at most
// kMostDeviceNameBytes bytes; empty when nothing is left.
std::string cleanDeviceName(std::string_view name);

// The names just seen (first seen first), then the kept ones, each cleaned, without
// empty ones and repeats, at most kMostKeptDeviceNames.
std::vector<std::string> mergeDeviceNames(const std::vector<std::string>& seen, const std::vector<std::string>& kept);

// Puts the names seen before those kept in file and replaces it whole (a reader sees
// the old list or the new one); makes its folder; leaves it untouched when the list is
// the same. False when it cannot be written.
bool rememberDeviceNames(const std::filesystem::path& file, const std::vector<std::string>& seen);
// The same in deviceNamesFile(), when there is one. A cache that cannot be written only
// leaves the completions with older names, so nothing is said.
void keepDeviceNames(const std::vector<std::string>& seen);

// $XDG_CACHE_HOME/ferrolan/device-names (an absolute XDG_CACHE_HOME), else
// ~/.cache/ferrolan/device-names; empty when there is no home folder, and on Windows,
// where no shell completes from it.
std::filesystem::path deviceNamesFile();

// Names seen by the engine's threads, taken by the command's own loop, which writes
// the file: no callback waits on the disk.
class SeenDeviceNames {
 public:
  // Kept cleaned (cleanDeviceName), at most kMostKeptDeviceNames of them between takes.
  void add(const std::string& name);
  // The names added since the last take, first seen first.
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

}  // namespace ferrolan_cli
