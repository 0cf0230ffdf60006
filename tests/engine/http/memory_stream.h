// An in-memory http::Stream for tests and the fuzz target: reads hand out the
// input in pieces of a chosen size (to cut lines at every place), writes collect.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/http/stream.h"

namespace testing_support {

class MemoryStream : public localsend::http::Stream {
 public:
  explicit MemoryStream(std::string input, std::size_t piece = 65536)
      : input_(std::move(input)), piece_(piece == 0 ? 1 : piece) {}

  std::int32_t read(void* buffer, std::int32_t capacity) override {
    std::size_t count = std::min({static_cast<std::size_t>(capacity), piece_, input_.size() - offset_});
    std::memcpy(buffer, input_.data() + offset_, count);
    offset_ += count;
    return static_cast<std::int32_t>(count);
  }
  bool write(const void* data, std::uint64_t length) override {
    written.append(static_cast<const char*>(data), length);
    return true;
  }

  std::size_t unread() const { return input_.size() - offset_; }
  std::string written;

 private:
  std::string input_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

}  // namespace testing_support
