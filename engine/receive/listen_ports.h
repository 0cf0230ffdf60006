// The port questions the receiver asks before it listens: is a port free to bind on
// every address, and does another program listen on it on the wildcard address
// (then both would get connections, so the receiver moves away).
#pragma once

#include <cstdint>

namespace localsend {

// A test bind of 0.0.0.0:port succeeds, with address reuse as the listeners use it:
// old connections in TIME_WAIT leave the port free, a listener on any address does not.
bool portFree(std::uint16_t port);
// A socket of another process listens on the wildcard address (IPv4 or IPv6) and
// this port. Sockets bound to one address only do not count. False when the
// system's table cannot be read.
bool otherProgramListens(std::uint16_t port);

}  // namespace localsend
