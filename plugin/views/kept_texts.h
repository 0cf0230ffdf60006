// Which received texts the rows keep: the newest few, and never more than two from one
// device, so a device that sends text after text (under any alias, from any number of
// addresses) pushes out only its own older texts, not what others sent. The text
// callback calls keepText under the plug-in's state lock.
#pragma once

#include <cstddef>
#include <deque>

#include "plugin/views/view_state.h"

namespace localsend {

// The most kept texts that one device may hold.
inline constexpr std::size_t kMostTextsPerDevice = 2;

// Two texts come from one device when they share the sender's address, or the same
// fingerprint given the same way: proven by a certificate in both, or merely claimed
// in both. A claim never joins a proven fingerprint, so a device that only names
// another's fingerprint can push out none of that device's texts.
bool sameDevice(const ReceivedText& a, const ReceivedText& b);

// Adds text at the new end of texts (oldest first). When its device then holds more
// than kMostTextsPerDevice, that device's oldest goes; then, while more than
// kMostKeptTexts are kept, the oldest of all goes.
void keepText(std::deque<ReceivedText>* texts, ReceivedText text);

}  // namespace localsend
