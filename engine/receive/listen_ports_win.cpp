// The table of listening sockets comes from GetExtendedTcpTable with the owning
// process of each row, for IPv4 and then IPv6.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <vector>

#include "engine/receive/listen_ports.h"

namespace localsend {
namespace {

// Rows may be added between the call that sizes the table and the one that reads it.
constexpr DWORD kTableSlack = 4096;

// The listener table of family, empty when it cannot be read.
std::vector<std::uint64_t> listenerTable(ULONG family) {
  DWORD size = 0;
  DWORD result = ::GetExtendedTcpTable(nullptr, &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
  if (result != ERROR_INSUFFICIENT_BUFFER && result != NO_ERROR) return {};
  size += kTableSlack;
  // The rows hold 32-bit fields: the buffer is aligned for them.
  std::vector<std::uint64_t> buffer(size / 8 + 1);
  if (::GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR) {
    return {};
  }
  return buffer;
}

// The table keeps the port in network order in the low 16 bits.
std::uint16_t portOf(DWORD tablePort) { return ntohs(static_cast<u_short>(tablePort & 0xFFFF)); }

bool otherListensOnIpv4(std::uint16_t port, DWORD ownProcess) {
  std::vector<std::uint64_t> buffer = listenerTable(AF_INET);
  if (buffer.empty()) return false;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (row.dwOwningPid != ownProcess && row.dwLocalAddr == 0 && portOf(row.dwLocalPort) == port) return true;
  }
  return false;
}

bool otherListensOnIpv6(std::uint16_t port, DWORD ownProcess) {
  std::vector<std::uint64_t> buffer = listenerTable(AF_INET6);
  if (buffer.empty()) return false;
  const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
    const bool wildcard =
        std::all_of(std::begin(row.ucLocalAddr), std::end(row.ucLocalAddr), [](UCHAR byte) { return byte == 0; });
    if (row.dwOwningPid != ownProcess && wildcard && portOf(row.dwLocalPort) == port) return true;
  }
  return false;
}

}  // namespace

bool otherProgramListens(std::uint16_t port) {
  const DWORD ownProcess = ::GetCurrentProcessId();
  return otherListensOnIpv4(port, ownProcess) || otherListensOnIpv6(port, ownProcess);
}

}  // namespace localsend
