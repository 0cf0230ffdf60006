// Writing HTTP/1.1 responses: the whole response goes out in one write, error
// answers carry a small JSON body, and refuseUnread lets the server answer before
// reading a request body while still sparing the peer a connection reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/reader.h"
#include "engine/http/socket.h"
#include "engine/http/stream.h"

namespace localsend::http {

bool writeResponse(Stream& stream, std::int32_t status, std::string_view body, std::string_view contentType,
                   bool close);
std::string reasonPhrase(std::int32_t status);
inline constexpr std::string_view kJsonType = "application/json";

// {"message":TEXT} in the compact JSON form.
std::string errorBody(std::string_view text);
// An error answer: status with errorBody(message) as JSON.
bool writeError(Stream& stream, std::int32_t status, std::string_view message, bool close);
// Answers status with errorBody(message) and close, then reads the request body
// away (at most 4 MiB through the reader, for at most 2 s; a body declared larger is
// taken raw as drainRefusedBody does) so that the peer sees the answer rather
// than a reset. Always false: the connection is not kept.
bool refuseUnread(Stream& stream, Reader& reader, const Head& head, SocketHandle socket, std::int32_t status,
                  std::string_view message);
// After an answer that refused a body read only up to alreadyRead bytes (a body over
// its limit): takes what the peer still sends of it straight from the socket, without
// decrypting, for at most milliseconds and at most 64 MiB, so that a peer that writes
// its whole body before it reads gets the answer and not a reset. Only for a
// connection that closes next.
void drainRefusedBody(SocketHandle socket, const Head& head, std::uint64_t alreadyRead, int milliseconds);

}  // namespace localsend::http
