/*
 * Keeps the list of received texts short as each new one arrives, with sameDevice deciding whose
 * older text makes room.
 */
#include "plugin/views/kept_texts.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace localsend {

bool sameDevice(const ReceivedText& a, const ReceivedText& b) {
  if (!a.address.empty() && a.address == b.address) return true;
  return !a.fingerprint.empty() && a.verified == b.verified && base::equalsNoCase(a.fingerprint, b.fingerprint);
}

void keepText(std::deque<ReceivedText>* texts, ReceivedText text) {
  // Copied because text is moved from next, while the count and the search still compare against
  // it.
  const ReceivedText newest = text;
  texts->push_back(std::move(text));
  auto fromDevice = [&](const ReceivedText& kept) { return sameDevice(kept, newest); };
  if (static_cast<std::size_t>(std::count_if(texts->begin(), texts->end(), fromDevice)) > kMostTextsPerDevice) {
    texts->erase(std::find_if(texts->begin(), texts->end(), fromDevice));
  }
  while (texts->size() > kMostKeptTexts) texts->pop_front();
}

}  // namespace localsend
