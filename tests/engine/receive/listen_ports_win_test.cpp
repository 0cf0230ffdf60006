// Whether another program listens on a port, asked of the system's TCP table. The other
// program is this test program started a second time as a listener.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/socket.h"
#include "engine/receive/listen_ports.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr const char* kListenerVariable = "FERROLAN_TEST_LISTENER";
constexpr std::uint32_t kLoopback = 0x7F000001;

// Started with FERROLAN_TEST_LISTENER=ADDRESS:PORT (ADDRESS "any" or "loopback"),
// this program is the other program: it listens there until it is ended, and runs
// no tests.
const bool kRanAsListener = [] {
  const char* wanted = std::getenv(kListenerVariable);
  if (!wanted) return false;
  const std::string text(wanted);
  const std::size_t colon = text.find(':');
  const std::uint32_t address = text.substr(0, colon) == "loopback" ? kLoopback : 0;
  const auto port = static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
  int error = 0;
  Socket listener = listenTcp(address, port, &error);
  if (!listener.valid()) ::ExitProcess(2);
  for (;;) ::Sleep(1000);
}();

// A port nobody uses at the moment: the one the system picks for a bind to port 0.
std::uint16_t unusedPort() {
  int error = 0;
  Socket probe = listenTcp(0, 0, &error);
  return probe.valid() ? localPort(probe.handle()) : 0;
}

bool connects(std::uint16_t port) {
  int error = 0;
  Socket client = createTcpSocket(&error);
  return client.valid() && startConnect(client.handle(), kLoopback, port, &error) != ConnectStart::failed &&
         waitWritable(client.handle(), 1000, &error) == WaitResult::ready && pendingError(client.handle()) == 0;
}

// The owning process the system's IPv4 listener table gives for port; 0 when it
// names none (Wine leaves the owner out) or the port is not in it.
DWORD listenerOwner(std::uint16_t port) {
  DWORD size = 0;
  ::GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  std::vector<std::uint64_t> buffer(size / 8 + 512);
  size = static_cast<DWORD>(buffer.size() * 8);
  if (::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR) {
    return 0;
  }
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) return table->table[i].dwOwningPid;
  }
  return 0;
}

// This program started again as a listener on address ("any" or "loopback") and port;
// ended when the fixture goes.
class OtherProgram {
 public:
  OtherProgram(const std::string& address, std::uint16_t port) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string value = base::toWide(address + ":" + std::to_string(port));
    ::SetEnvironmentVariableW(L"FERROLAN_TEST_LISTENER", reinterpret_cast<const wchar_t*>(value.c_str()));
    std::wstring command = L"\"" + std::wstring(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ =
        ::CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) != 0;
    ::SetEnvironmentVariableW(L"FERROLAN_TEST_LISTENER", nullptr);
    // Listening once a connection over loopback is taken.
    for (int attempt = 0; started_ && attempt < 200 && !listening_; ++attempt) {
      listening_ = connects(port);
      if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~OtherProgram() {
    if (!started_) return;
    ::TerminateProcess(process_.hProcess, 0);
    ::WaitForSingleObject(process_.hProcess, 10000);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
  }
  bool listening() const { return listening_; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  bool listening_ = false;
};

TEST(ListenPortsWin, AnotherProgramOnTheWildcardAddressCounts) {
  const std::uint16_t port = unusedPort();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(otherProgramListens(port));
  OtherProgram other("any", port);
  ASSERT_TRUE(other.listening());
  EXPECT_TRUE(otherProgramListens(port));
  EXPECT_FALSE(otherProgramListens(static_cast<std::uint16_t>(port + 1)));
  EXPECT_FALSE(portFree(port));
}

TEST(ListenPortsWin, AnotherProgramOnLoopbackOnlyDoesNotCount) {
  const std::uint16_t port = unusedPort();
  ASSERT_NE(port, 0);
  OtherProgram other("loopback", port);
  ASSERT_TRUE(other.listening());
  EXPECT_FALSE(otherProgramListens(port));
}

TEST(ListenPortsWin, OwnListenerDoesNotCount) {
  int error = 0;
  Socket own = listenTcp(0, 0, &error);
  ASSERT_TRUE(own.valid()) << error;
  const std::uint16_t port = localPort(own.handle());
  ASSERT_TRUE(connects(port));
  if (listenerOwner(port) == 0) GTEST_SKIP() << "the system's TCP table names no owning process here";
  EXPECT_EQ(listenerOwner(port), ::GetCurrentProcessId());
  EXPECT_FALSE(otherProgramListens(port));
  EXPECT_FALSE(portFree(port));
}

}  // namespace
}  // namespace localsend
