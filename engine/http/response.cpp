// Responses, their reason phrases and the JSON error body.
#include "engine/http/response.h"

#include <algorithm>
#include <chrono>

#include "base/json.h"

namespace localsend::http {

// Builds HTTP/1.1 answers as a single string and, when a request is refused before its body was
// read, takes that body off the connection. Error answers run from writeError through errorBody
// into writeResponse. refuseUnread sends its answer first and only then reads through the Reader;
// if the Reader stops because of size, drainRefusedBody goes on with the raw socket. From that
// point the Reader and any TLS state no longer match the stream, so the connection can only be
// closed.
std::string reasonPhrase(std::int32_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    // A status without a phrase still gets a complete status line: 418 goes out as "HTTP/1.1 418
    // Error".
    default:
      return "Error";
  }
}

std::string errorBody(std::string_view text) { return base::Json::makeObject({{"message", base::Json(text)}}).dump(); }

bool writeError(Stream& stream, std::int32_t status, std::string_view message, bool close) {
  return writeResponse(stream, status, errorBody(message), kJsonType, close);
}

bool writeResponse(Stream& stream, std::int32_t status, std::string_view body, std::string_view contentType,
                   bool close) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  if (!body.empty()) {
    response += "Content-Type: ";
    response += contentType;
    response += "\r\n";
  }
  // An empty body still announces length 0, so a peer on a kept connection knows that the response
  // ends with its head. HTTP forbids the field on a 204.
  if (status != 204) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  response += body;
  // One write: the peer gets the head and the body in as few segments as possible.
  return stream.write(response.data(), response.size());
}

bool refuseUnread(Stream& stream, Reader& reader, const Head& head, SocketHandle socket, std::int32_t status,
                  std::string_view message) {
  constexpr std::uint64_t kMostDrained = 0x400000;
  writeError(stream, status, message, true);
  // The sink below sees the clock only when bytes arrive. A silent peer is ended by this
  // one-second receive timeout instead.
  setTimeouts(socket, 1000, 1000);
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::seconds(2);
  std::uint64_t handed = 0;
  ReadResult read = reader.body(
      head, true, kMostDrained,
      [deadline](const char*, std::size_t) { return std::chrono::steady_clock::now() < deadline; }, &handed);
  // Only a body over the limit is worth more draining; the other results mean that it ended, that
  // the time ran out or that the connection failed.
  if (read == ReadResult::TooLarge) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() > 0) drainRefusedBody(socket, head, handed, static_cast<int>(left.count()));
  }
  return false;
}

void drainRefusedBody(SocketHandle socket, const Head& head, std::uint64_t alreadyRead, int milliseconds) {
  constexpr std::uint64_t kMostDrainedRaw = 0x4000000;
  // TLS records add a few dozen bytes to every 16 KiB; they come with the body's last
  // bytes, so a short wait after the body takes them.
  constexpr std::uint64_t kRecordRoom = 0x10000;
  constexpr int kRecordWaitMs = 200;
  std::uint64_t declared = 0;
  const std::string* length = head.find("content-length");
  // Without a usable length the body's end is unknown, so the byte cap, the time or the peer's end
  // stops the drain.
  if (head.chunked() || !length || !parseDecimal(*length, &declared)) {
    drainReceived(socket, static_cast<std::size_t>(kMostDrainedRaw), milliseconds);
    return;
  }
  // The comparison keeps the unsigned subtraction from wrapping. With 10 MiB declared and 4 MiB
  // read, 6 MiB remain.
  std::uint64_t rest = std::min(declared > alreadyRead ? declared - alreadyRead : 0, kMostDrainedRaw);
  auto started = std::chrono::steady_clock::now();
  drainReceived(socket, static_cast<std::size_t>(rest), milliseconds);
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  int left = milliseconds - static_cast<int>(spent.count());
  // For a rest of 6 MiB this allows 98304 + 65536 = 163840 more bytes.
  if (left > 0) drainReceived(socket, static_cast<std::size_t>(rest / 64 + kRecordRoom), std::min(left, kRecordWaitMs));
}

}  // namespace localsend::http
