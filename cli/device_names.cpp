#include "cli/device_names.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/shown_text.h"
#include "base/small_files.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// Far more than kMostKeptDeviceNames lines of kMostDeviceNameBytes: a larger file is
// not ours and is not read.
constexpr std::uint64_t kMostFileBytes = 64 * 1024;

// The file's lines as they are; the merge cleans them.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

// As every peer's name is shown (base/shown_text.h), so that the name completed is the
// name the table of discover showed.
std::string cleanDeviceName(std::string_view name) {
  return base::trimSpace(base::cutUtf8(base::trimSpace(base::shownText(name)), kMostDeviceNameBytes));
}

std::vector<std::string> mergeDeviceNames(const std::vector<std::string>& seen, const std::vector<std::string>& kept) {
  std::vector<std::string> merged;
  for (const std::vector<std::string>* list : {&seen, &kept}) {
    for (const std::string& raw : *list) {
      if (merged.size() == kMostKeptDeviceNames) return merged;
      std::string name = cleanDeviceName(raw);
      if (!name.empty() && std::find(merged.begin(), merged.end(), name) == merged.end())
        merged.push_back(std::move(name));
    }
  }
  return merged;
}

bool rememberDeviceNames(const std::filesystem::path& file, const std::vector<std::string>& seen) {
  std::string before;
  const bool readable = base::readSmallFile(file, kMostFileBytes, &before);
  const std::vector<std::string> names =
      mergeDeviceNames(seen, readable ? linesOf(before) : std::vector<std::string>{});
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  // Devices announce themselves every few seconds: the same names seen again must not
  // rewrite (and flush) the file each time.
  if (readable && text == before) return true;
  std::error_code failed;
  std::filesystem::create_directories(file.parent_path(), failed);
  if (failed) return false;
  return base::writeReplacing(file, text);
}

void keepDeviceNames(const std::vector<std::string>& seen) {
  const std::filesystem::path file = deviceNamesFile();
  if (!file.empty() && !seen.empty()) rememberDeviceNames(file, seen);
}

void SeenDeviceNames::add(const std::string& name) {
  std::string cleaned = cleanDeviceName(name);
  if (cleaned.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first kMostKeptDeviceNames would be kept: a flood of new names between two
  // takes must not grow the list, nor the time each add spends looking through it.
  if (names_.size() == kMostKeptDeviceNames) return;
  if (std::find(names_.begin(), names_.end(), cleaned) == names_.end()) names_.push_back(std::move(cleaned));
}

std::vector<std::string> SeenDeviceNames::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(names_, {});
}

}  // namespace ferrolan_cli
