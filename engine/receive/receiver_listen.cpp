// The listening half of the receiver: choosing the port, one listening socket and
// accept thread per network address, and the admission of accepted connections.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/http/address.h"
#include "engine/receive/listen_ports.h"
#include "engine/receive/receiver.h"
#include "engine/security/tls_channel.h"
#include "base/log.h"

namespace localsend {
namespace {

constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

}  // namespace

int Receiver::listen(const std::vector<Network>& networks, int preferred, bool allowReturn) {
  std::vector<std::string> wanted;
  for (const Network& network : networks) wanted.push_back(network.addressText);
  std::sort(wanted.begin(), wanted.end());
  int current = 0;
  bool unchanged = false;
  bool busy = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return 0;
    std::vector<std::string> listening;
    for (const auto& listener : listeners_) listening.push_back(listener->addressText);
    std::sort(listening.begin(), listening.end());
    current = port_;
    unchanged = current != 0 && !wanted.empty() && listening == wanted;
    busy = session_ != nullptr;
  }

  if (unchanged) {
    auto port = static_cast<std::uint16_t>(current);
    if (busy || !otherProgramListens(port)) {
      if (current == preferred || !allowReturn || busy) return current;
      if (!portFree(static_cast<std::uint16_t>(preferred))) return current;
      base::logInfo("port " + std::to_string(preferred) + " free again: back to it");
    } else {
      base::logInfo("port " + std::to_string(current) + " given up: another program listens on it too");
    }
  }

  stopListening();
  if (networks.empty()) return 0;

  for (int port = preferred; port <= kLastPort; ++port) {
    auto portNumber = static_cast<std::uint16_t>(port);
    if (!portFree(portNumber)) continue;
    std::vector<std::unique_ptr<Listener>> made;
    for (const Network& network : networks) {
      int errorNumber = 0;
      Socket socket = listenTcp(network.address, portNumber, &errorNumber);
      if (!socket.valid()) break;
      auto listener = std::make_unique<Listener>();
      listener->addressText = network.addressText;
      listener->address = network.address;
      listener->prefixLength = network.prefixLength;
      listener->socket = std::move(socket);
      made.push_back(std::move(listener));
    }
    if (made.size() != networks.size()) continue;  // the sockets made close as `made` goes

    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return 0;
    port_ = port;
    ownInfo_.port = port;
    for (auto& listener : made) {
      Listener* adopted = listener.get();
      bool started = base::guardedStep("listening on an address", [&] {
        adopted->acceptThread =
            std::thread([this, adopted] { base::guardedStep("accepting connections", [&] { acceptLoop(adopted); }); });
      });
      if (!started) adopted->socket.close();
      listeners_.push_back(std::move(listener));
    }
    return port;
  }
  base::logWarning("no port free from " + std::to_string(preferred) + " to " + std::to_string(kLastPort));
  return 0;
}

int Receiver::port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return port_;
}

std::vector<std::string> Receiver::listeningAddresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> addresses;
  for (const auto& listener : listeners_) addresses.push_back(listener->addressText);
  return addresses;
}

void Receiver::stopListening() {
  std::vector<std::unique_ptr<Listener>> stopped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped.swap(listeners_);
    port_ = 0;
  }
  // Closing a listening socket does not wake a blocked accept everywhere; shutting
  // it down does. The socket is closed only after its thread is gone.
  for (auto& listener : stopped) {
    if (listener->socket.valid()) shutdownSocket(listener->socket.handle());
  }
  for (auto& listener : stopped) {
    if (listener->acceptThread.joinable()) listener->acceptThread.join();
    listener->socket.close();
  }
}

void Receiver::acceptLoop(Listener* listener) {
  for (;;) {
    Socket connection;
    std::uint32_t peer = 0;
    int errorNumber = 0;
    AcceptResult result = acceptConnection(listener->socket.handle(), &connection, &peer, &errorNumber);
    if (result == AcceptResult::ended) return;
    if (result == AcceptResult::retry) {
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    // A peer outside the served network is closed before any byte.
    if (!sameSubnet(peer, listener->address, listener->prefixLength)) continue;
    std::string peerText = addressText(peer);
    base::guardedStep("taking a connection", [&] { admit(connection, peerText); });
    // Not admitted (or the admission threw): the connection closes here.
    joinEndedConnections();
  }
}

bool Receiver::admit(Socket& connection, const std::string& peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  SocketHandle socket = connection.handle();
  SocketHandle displaced = kNoSocket;
  if (!connections_.admit(socket, peer, steadyNow() + timings_.firstRequest, &displaced)) return false;
  // The idle connection that gave up its place; its own thread sees the socket fail and ends.
  if (displaced != kNoSocket) shutdownSocket(displaced);
  try {
    connectionPool_.run([this, socket, peer] {
      base::guardedStep("a connection", [&] { serveConnection(socket, peer); });
      connectionEnded(socket, peer);
    });
  } catch (...) {
    connections_.remove(socket, peer);
    throw;
  }
  connectionsRunning_ += 1;
  connection.release();  // its worker closes it in connectionEnded
  return true;
}

}  // namespace localsend
