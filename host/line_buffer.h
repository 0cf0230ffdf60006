// Cuts the plug-in's output into lines. A line longer than the limit is dropped whole
// (counted), so a plug-in that never writes a line feed cannot make the host grow
// without bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_term {

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t mostLineBytes) : mostLineBytes_(mostLineBytes) {}

  // The lines completed by bytes, without their line feed (and one carriage return).
  std::vector<std::string> add(std::string_view bytes);
  // Lines dropped for their length so far.
  std::size_t dropped() const { return dropped_; }

 private:
  std::size_t mostLineBytes_;
  std::string partial_;
  bool skipping_ = false;  // the current line is already too long
  std::size_t dropped_ = 0;
};

}  // namespace ferrolan_term
