// The plain stream over a socket.
#include "engine/http/socket_stream.h"

#include <algorithm>

namespace localsend::http {

std::int32_t SocketStream::read(void* buffer, std::int32_t capacity) {
  if (capacity <= 0) return 0;
  std::int64_t got = receiveSome(socket_, buffer, static_cast<std::size_t>(capacity));
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

bool SocketStream::write(const void* data, std::uint64_t length) {
  // Pieces of at most 1 MiB keep one send call bounded.
  constexpr std::uint64_t kPiece = 0x100000;
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    std::int64_t sent = sendSome(socket_, next, static_cast<std::size_t>(std::min(length, kPiece)));
    if (sent <= 0) return false;
    next += sent;
    length -= static_cast<std::uint64_t>(sent);
  }
  return true;
}

}  // namespace localsend::http
