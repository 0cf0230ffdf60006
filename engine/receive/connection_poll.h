// Whether the sender of a waiting request has hung up: its connection became
// readable (closed, or more bytes came) while the receiver waits for the user.
#pragma once

#include "engine/http/socket.h"

namespace localsend {

// A poll with no waiting. An error on the socket also counts as readable.
bool connectionReadable(SocketHandle socket);

}  // namespace localsend
