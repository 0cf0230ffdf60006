/*
 * Counts datagrams per source in windows that open with the first datagram after the previous
 * window has run out; refused datagrams are counted too, but do not lengthen the window.
 */
#include "engine/discovery/announcement_limits.h"

namespace localsend {
namespace {

constexpr std::size_t kPruneAbove = 256;
constexpr SteadyNanos kRateWindow = kSecond;
constexpr int kDatagramsPerWindow = 10;

}  // namespace

bool AnnouncementRate::allow(std::uint32_t source, SteadyNanos now) {
  if (windows_.size() > kPruneAbove)
    std::erase_if(windows_, [now](const auto& entry) { return now - entry.second.start >= kRateWindow; });
  Window& window = windows_[source];
  if (now - window.start >= kRateWindow) window = Window{now, 0};
  ++window.count;
  return window.count <= kDatagramsPerWindow;
}

}  // namespace localsend
