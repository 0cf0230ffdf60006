// The UDP side of the announcements: one socket per local network that can send to
// the LocalSend group through that network and, when it got the port, hear the
// group's datagrams that arrive there. The discovery owns the sockets; failures come
// back as errno-style numbers for it to log, nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/port.h"
#include "engine/http/socket.h"

namespace localsend {

inline constexpr std::uint32_t kMulticastGroup = 0xE00000A7;  // 224.0.0.167
// A listener's receive wakes at least this often to see whether it should end.
inline constexpr int kMulticastReceiveTimeoutMs = 500;

// A new IPv4 UDP socket with address reuse, so one socket per network can hold the
// port, and with only the groups it joined itself delivered to it.
Socket createMulticastSocket(int* errorNumber);
// Binds 0.0.0.0 on the LocalSend port.
bool bindMulticastPort(SocketHandle socket, int* errorNumber);
// Binds the network's own address with any port, so the socket can still send.
void bindForSending(SocketHandle socket, std::uint32_t localAddress);
// Joins the group on the network with this local address.
bool joinMulticastGroup(SocketHandle socket, std::uint32_t localAddress, int* errorNumber);
// Sends through the network with this local address, one hop, looped back, with the
// receive timeout above. Failures are harmless and ignored.
void setMulticastSending(SocketHandle socket, std::uint32_t localAddress);

// One datagram to the group on the LocalSend port; errors are ignored by callers.
bool sendToGroup(SocketHandle socket, std::string_view datagram);

enum class DatagramResult {
  received,  // one datagram of length bytes from source
  quiet,     // timed out, cut short, reset or woken: receive again at once
  failed,    // anything else: wait a little before receiving again
};
DatagramResult receiveDatagram(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t* length,
                               std::uint32_t* source);

// Wakes a receive blocked on another thread; the socket must be closed afterwards.
void wakeReceiver(SocketHandle socket);

}  // namespace localsend
