// The send view's copy of the clipboard. Every query asks for it; it is read again on
// the background worker only when the clipboard's sequence number has moved, and a
// query never waits longer than it says. When a read finishes after the query gave up
// and brings something new, the owner's callback asks the launcher to refresh.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "plugin/background.h"
#include "plugin/clipboard.h"

namespace localsend {

// The held clip is read and replaced only on the thread that serves the launcher's
// requests, so it needs no lock; the clipboard itself is opened only on the background
// worker's thread.
class ClipboardSnapshot {
 public:
  // onChanged runs on the worker when a read finishes after its query stopped waiting
  // and differs from what was read before; the rules of Background's onDone apply.
  explicit ClipboardSnapshot(std::function<void()> onChanged);

  // The held clip, read again first when it is not for the current sequence number,
  // waiting at most `wait` for that read. May still be an older clip, or the empty,
  // not valid one before the first read has finished.
  const Clip& clipboard(std::chrono::milliseconds wait);
  // The held clip is valid and for the current sequence number.
  bool clipboardCurrent() const;
  // The current clip, waiting up to a second for it; nothing when it cannot be had.
  std::optional<Clip> currentClipboard();
  // No reads after this; one already running finishes without calling onChanged.
  void stop();

 private:
  static constexpr std::chrono::milliseconds kCurrentWait{1000};

  Clip held_;
  Background<Clip> background_;
};

}  // namespace localsend
