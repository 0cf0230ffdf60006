// Winsock for the Windows side of the platform layer. Included only by *_win.cpp files.
// Every socket call needs a started Winsock 2.2: the programs start it at entry (the
// plug-in's prepareProcess), and the layer starts it itself on first use so that test
// programs and tools need no entry step of their own.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine/http/socket.h"

namespace localsend {

// WSAStartup for version 2.2, once per process; its error number, 0 when started.
int startWinsock();

inline SOCKET nativeSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

}  // namespace localsend
