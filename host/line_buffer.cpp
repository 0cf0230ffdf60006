/*
 * Joins chunks of bytes into whole lines, keeping an unfinished tail in partial_ from one call to
 * the next.
 */
#include "host/line_buffer.h"

namespace ferrolan_term {

std::vector<std::string> LineBuffer::add(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    std::size_t feed = bytes.find('\n');
    std::string_view piece = bytes.substr(0, feed);
    if (!skipping_) {
      // Tested before appending, so partial_ never grows past the limit; a line of exactly the
      // limit is kept.
      if (partial_.size() + piece.size() > mostLineBytes_) {
        skipping_ = true;
        partial_.clear();
        partial_.shrink_to_fit();
      } else {
        partial_.append(piece);
      }
    }
    if (feed == std::string_view::npos) break;
    bytes.remove_prefix(feed + 1);
    if (skipping_) {
      // Counted when the line feed arrives, not when the limit is passed.
      ++dropped_;
      skipping_ = false;
      continue;
    }
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    lines.push_back(std::move(partial_));
    partial_.clear();
  }
  return lines;
}

}  // namespace ferrolan_term
