// Loopback sockets for the security tests, which link no network layer of their own:
// a listener on 127.0.0.1 with an ephemeral port and connected pairs through it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace security_testing {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  where.sin_port = htons(port);
  return where;
}

// A listener on 127.0.0.1 and the ephemeral port the system gave it.
inline Fd listenLoopback(std::uint16_t* port, int backlog = 16) {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in where = loopbackAddress(0);
  socklen_t size = sizeof where;
  if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&where), size) != 0 ||
      ::listen(listener.get(), backlog) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&where), &size) != 0)
    throw std::runtime_error("no loopback listener");
  *port = ntohs(where.sin_port);
  return listener;
}

inline Fd connectLoopback(std::uint16_t port) {
  Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in where = loopbackAddress(port);
  if (socket.get() < 0 || ::connect(socket.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return Fd();
  return socket;
}

// Two ends of one TCP connection over 127.0.0.1.
inline std::pair<Fd, Fd> connectedPair() {
  std::uint16_t port = 0;
  Fd listener = listenLoopback(&port);
  Fd client = connectLoopback(port);
  Fd server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (client.get() < 0 || server.get() < 0) throw std::runtime_error("no loopback pair");
  return {std::move(server), std::move(client)};
}

}  // namespace security_testing
