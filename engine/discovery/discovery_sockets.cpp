// The discovery's multicast sockets: one per network, opened when the network list
// changes, each with a listener thread when it got the port and joined the group.
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/discovery/discovery.h"
#include "engine/discovery/multicast_socket.h"
#include "base/log.h"

namespace localsend {
namespace {

// Keeps a socket even when it can only send, so this device still announces itself where it cannot
// hear others. openMulticastSockets hands back a list that its caller puts into sockets_. Each
// listener loops in listen, passing datagrams to onAnnouncement, until closeMulticastSockets
// clears running, wakes it and joins it.
constexpr std::size_t kDatagramBuffer = 65536;
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(200);

}  // namespace

Discovery::SocketList Discovery::openMulticastSockets(const std::vector<Network>& networks) {
  SocketList opened;
  for (const Network& network : networks) {
    int error = 0;
    Socket made = createMulticastSocket(&error);
    if (!made.valid()) continue;
    auto socket = std::make_unique<MulticastSocket>();
    socket->network = network;
    socket->socket = std::move(made);
    const SocketHandle handle = socket->socket.handle();
    socket->listening = bindMulticastPort(handle, &error);
    if (!socket->listening) {
      base::logWarning("multicast port " + std::to_string(kDefaultPort) + " could not be had (" +
                       std::to_string(error) + "): announcements are sent, not heard");
      bindForSending(handle, network.address);
    }
    // A socket without the port skips the join and the listener and serves for sending only.
    if (socket->listening && !joinMulticastGroup(handle, network.address, &error)) {
      base::logWarning("joining the multicast group failed (" + std::to_string(error) + ")");
      socket->listening = false;
    }
    setMulticastSending(handle, network.address);
    if (socket->listening) {
      try {
        // The raw pointer outlasts the moves of the unique_ptr into the list and of the list into
        // sockets_.
        socket->listener = std::thread([this, raw = socket.get()] { listen(raw); });
      } catch (const std::system_error&) {
        socket->listening = false;
      }
    }
    opened.push_back(std::move(socket));
  }
  return opened;
}

void Discovery::closeMulticastSockets() {
  SocketList closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the mutex but joined without it, since a listener may itself be waiting for
    // the mutex.
    closing = std::move(sockets_);
    sockets_.clear();
  }
  // running is cleared before the wake, or a woken listener could go back to receiving. All are
  // woken before the first join, so the waits overlap; each handle is closed only after its
  // listener is done with it.
  for (const auto& socket : closing) {
    socket->running = false;
    wakeReceiver(socket->socket.handle());
  }
  for (const auto& socket : closing) {
    if (socket->listener.joinable()) socket->listener.join();
    socket->socket.close();
  }
}

void Discovery::listen(MulticastSocket* socket) {
  std::string buffer(kDatagramBuffer, '\0');
  while (socket->running) {
    std::size_t length = 0;
    std::uint32_t source = 0;
    DatagramResult result = receiveDatagram(socket->socket.handle(), buffer.data(), buffer.size(), &length, &source);
    if (!socket->running) return;
    if (result == DatagramResult::received) {
      base::guardedStep("an announcement",
                        [&] { onAnnouncement(socket, std::string_view(buffer.data(), length), source); });
    } else if (result == DatagramResult::failed) {
      // Keeps a socket that fails again and again from spinning.
      std::this_thread::sleep_for(kPauseAfterFailure);
    }
  }
}

}  // namespace localsend
