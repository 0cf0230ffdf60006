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

bool writeResponse(Stream& stream, std::int32_t status, std::string_view body,
                   std::string_view contentType, bool close);
std::string reasonPhrase(std::int32_t status);
inline constexpr std::string_view kJsonType = "application/json";

// {"message":TEXT} in the compact JSON form.
std::string errorBody(std::string_view text);
// An error answer: status with errorBody(message) as JSON.
bool writeError(Stream& stream, std::int32_t status, std::string_view message, bool close);
// Answers status with errorBody(message) and close, then reads the request body
// away (at most 4 MiB, for at most 2 s) so that the peer sees the answer rather
// than a reset. Always false: the connection is not kept.
bool refuseUnread(Stream& stream, Reader& reader, const Head& head, SocketHandle socket,
                  std::int32_t status, std::string_view message);

}  // namespace localsend::http
