/*
 * Detaches the process from the machine's network with unshare, then sets the up flag on "lo",
 * because a new namespace starts with its loopback down. If that second step fails, the process
 * stays in the new namespace.
 */
#include "tests/support/own_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {
namespace {

bool bringLoopbackUp(std::string* error) {
  // Only a handle for the ioctl calls; it reaches the namespace it was created in, so it must come
  // after unshare.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    // The flags were read first so that the others are written back unchanged.
    request.ifr_flags |= IFF_UP;
    up = ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up) *error = std::string("bringing lo up: ") + std::strerror(errno);
  ::close(probe);
  return up;
}

}  // namespace

bool enterOwnNetwork(std::string* error) {
  // Moves only the calling thread; threads already running would keep the old network.
  if (::unshare(CLONE_NEWNET) != 0) {
    *error = std::string("a network namespace of its own (unshare): ") + std::strerror(errno);
    return false;
  }
  return bringLoopbackUp(error);
}

}  // namespace testing_support
