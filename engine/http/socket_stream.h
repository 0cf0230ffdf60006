// The plain (unencrypted) stream over a connected socket: used for plain HTTP
// peers and wherever no TLS is wanted. The socket is not owned.
#pragma once

#include "engine/http/socket.h"
#include "engine/http/stream.h"

namespace localsend::http {

class SocketStream : public Stream {
 public:
  explicit SocketStream(SocketHandle socket) : socket_(socket) {}
  // One receive; a negative result becomes -1.
  std::int32_t read(void* buffer, std::int32_t capacity) override;
  // Sends in pieces of at most 1 MiB; a send that gives 0 or less fails it.
  bool write(const void* data, std::uint64_t length) override;

 private:
  SocketHandle socket_;
};

}  // namespace localsend::http
