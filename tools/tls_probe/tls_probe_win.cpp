// tls_probe: one TLS connection over loopback through the Schannel channel, for the
// tests that meet the OpenSSL side from Windows (run under Wine on Linux).
//   tls_probe connect PORT LINE   client: connects to 127.0.0.1:PORT, sends LINE and a
//                                 line feed, prints the line that comes back, then what
//                                 the next read gives ("end N") and whether a write
//                                 still goes through ("write-after-end 0|1")
//   tls_probe serve               server: listens on 127.0.0.1 (any port, printed first),
//                                 takes one connection and answers its line with "echo: LINE"
// Each step prints one line ("own FP", "peer FP", "protocol P", "received TEXT"); a
// failure prints "error TEXT" and the exit code is 1.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/security/tls_channel.h"
#include "tools/tls_probe/probe_credentials_win.h"

namespace {

int fail(const std::string& reason) {
  std::printf("error %s\n", reason.c_str());
  std::fflush(stdout);
  return 1;
}

void say(const char* what, const std::string& text) {
  std::printf("%s %s\n", what, text.c_str());
  std::fflush(stdout);
}

sockaddr_in loopback(unsigned short port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  where.sin_port = htons(port);
  return where;
}

// One line from the channel without its line feed; false when the session ended first.
bool readLine(localsend::TlsChannel& channel, std::string* line) {
  char piece[4096];
  for (;;) {
    auto end = line->find('\n');
    if (end != std::string::npos) {
      line->resize(end);
      return true;
    }
    int got = channel.read(piece, sizeof piece);
    if (got <= 0) return false;
    line->append(piece, static_cast<std::size_t>(got));
  }
}

int talk(SOCKET socket, const tls_probe::ProbeCredentials& probe, const std::string& line) {
  const bool client = probe.credentials().client();
  std::string error;
  localsend::TlsChannel channel(static_cast<localsend::SocketHandle>(socket), probe.credentials());
  if (!channel.handshake(&error)) return fail(error);
  say("peer", channel.peerFingerprint());
  say("protocol", channel.protocol());
  std::string received;
  if (client) {
    if (!channel.write(line.data(), line.size()) || !channel.write("\n", 1)) return fail("the line was not sent");
    if (!readLine(channel, &received)) return fail("no line came back");
    say("received", received);
    char more[64];
    say("end", std::to_string(channel.read(more, sizeof more)));
    say("write-after-end", channel.write("x", 1) ? "1" : "0");
  } else {
    if (!readLine(channel, &received)) return fail("no line came");
    say("received", received);
    std::string answer = "echo: " + received + "\n";
    if (!channel.write(answer.data(), answer.size())) return fail("the answer was not sent");
  }
  channel.shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  WSADATA winsock{};
  if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return fail("Winsock did not start");
  std::string mode = argc > 1 ? argv[1] : "";
  if (!(mode == "connect" && argc == 4) && !(mode == "serve" && argc == 2)) {
    std::fprintf(stderr, "usage: tls_probe connect PORT LINE | tls_probe serve\n");
    return 2;
  }
  std::string error;
  auto probe = tls_probe::ProbeCredentials::make(mode == "connect", &error);
  if (!probe) return fail(error);
  say("own", probe->fingerprint());
  int result = 1;
  if (mode == "connect") {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where = loopback(static_cast<unsigned short>(std::atoi(argv[2])));
    if (socket == INVALID_SOCKET || ::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
      return fail("no connection to port " + std::string(argv[2]));
    result = talk(socket, *probe, argv[3]);
    ::closesocket(socket);
  } else {
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where = loopback(0);
    int size = sizeof where;
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0)
      return fail("no listener");
    say("port", std::to_string(ntohs(where.sin_port)));
    SOCKET connection = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    if (connection == INVALID_SOCKET) return fail("no connection came");
    result = talk(connection, *probe, "");
    ::closesocket(connection);
  }
  ::WSACleanup();
  return result;
}
