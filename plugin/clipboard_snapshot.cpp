#include "plugin/clipboard_snapshot.h"

#include <string>
#include <utility>

namespace localsend {

ClipboardSnapshot::ClipboardSnapshot(std::function<void()> onChanged) : background_(std::move(onChanged)) {}

const Clip& ClipboardSnapshot::clipboard(std::chrono::milliseconds wait) {
  const std::uint32_t sequence = clipboardSequence();
  if (held_.valid && held_.sequence == sequence) return held_;
  // A clip never grows old: a new one comes with a new sequence number, so a new key.
  std::optional<Clip> read = background_.get(
      std::to_string(sequence), [sequence] { return readClipboard(sequence); }, std::chrono::nanoseconds::max(), wait);
  if (read) held_ = std::move(*read);
  return held_;
}

bool ClipboardSnapshot::clipboardCurrent() const { return held_.valid && held_.sequence == clipboardSequence(); }

std::optional<Clip> ClipboardSnapshot::currentClipboard() {
  clipboard(kCurrentWait);
  if (!clipboardCurrent()) return std::nullopt;
  return held_;
}

void ClipboardSnapshot::stop() { background_.stop(); }

}  // namespace localsend
