// The byte stream that all HTTP traffic runs on: either a TLS channel or a plain
// socket stands behind it, so the reader and the response writer never know which.
// Header-only, so the TLS channel can derive from it without linking this folder.
#pragma once

#include <cstdint>

namespace localsend::http {

class Stream {
 public:
  virtual ~Stream() = default;
  // Up to capacity bytes into buffer: the count, 0 at the orderly end of the
  // stream, -1 on error.
  virtual std::int32_t read(void* buffer, std::int32_t capacity) = 0;
  // True only when every byte was sent. A length of 0 sends nothing.
  virtual bool write(const void* data, std::uint64_t length) = 0;
};

}  // namespace localsend::http
