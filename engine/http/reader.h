// The HTTP/1.1 message reader shared by the server (requests in) and the client
// (responses in). One Reader per connection, kept for the connection's life so
// bytes read ahead belong to the next message. Every fault of the peer becomes a
// ReadResult; nothing here throws for bad input. Bodies go to the sink straight
// from the reader's buffer, so a body of any size needs memory for one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/stream.h"

namespace localsend::http {

enum class ReadResult : std::int32_t { Ok = 0, Closed = 1, TooLarge = 2, Broken = 3 };

struct Head {
  std::string method;       // requests; empty for responses
  std::string target;       // requests: as sent
  std::string path;         // target up to the first "?"
  std::string query;        // what follows the first "?"
  std::string version;      // "HTTP/1.1" and the like, as sent
  std::int32_t status = 0;  // responses; 0 for requests
  // Names lower-cased (ASCII), values trimmed of spaces and tabs; in the order received.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header with this lower-case name, or nullptr.
  const std::string* find(std::string_view name) const;
  // transfer-encoding contains "chunked" (any case).
  bool chunked() const;
  // connection contains "close" (any case).
  bool wantsClose() const;
};

// Whether the server can tell where a request's body ends without doubt: the version is
// HTTP/1.0 or HTTP/1.1; every Content-Length has the same value; a Transfer-Encoding is
// exactly "chunked" (any case, one header) and comes without a Content-Length. A
// request that fails this is answered 400 and its connection closed, since what
// follows it could be read as a second request.
bool requestFramingValid(const Head& head);

// Receives body bytes as they arrive; false stops the reading.
using BodySink = std::function<bool(const char* data, std::size_t length)>;

// Room a sink offers for the next body bytes (empty when it has none). Bytes the
// reader reads there straight from the stream reach the sink with their address
// inside that room, so a large body skips the copy through the reader's buffer.
using BodyRoom = std::function<std::span<char>()>;

class Reader {
 public:
  explicit Reader(Stream& stream) : stream_(stream) {}

  // One read of up to 64 KiB appended to the buffer; false at the end or on error.
  bool fill();
  // A line ending in CR LF (a lone LF is not a line end), without it.
  ReadResult readLine(std::string& out, std::size_t limit);
  // request selects a request line, else a status line. limit bounds each line and
  // the whole head.
  ReadResult readHead(Head& head, bool request, std::size_t limit);
  // count (when given) receives the number of bytes handed to the sink. room (when
  // given) is asked for a place to read into whenever the buffer is empty.
  ReadResult body(const Head& head, bool request, std::uint64_t limit, const BodySink& sink,
                  std::uint64_t* count = nullptr, const BodyRoom* room = nullptr);
  ReadResult bodyText(const Head& head, bool request, std::uint64_t limit, std::string& text);
  // Reads the body away without keeping it.
  ReadResult skipBody(const Head& head, bool request, std::uint64_t limit);

 private:
  ReadResult fixedBody(std::uint64_t length, std::uint64_t limit, const BodySink& sink, std::uint64_t& handed,
                       const BodyRoom* room);
  ReadResult bodyToEnd(std::uint64_t limit, const BodySink& sink, std::uint64_t& handed);
  ReadResult chunkedBody(std::uint64_t limit, const BodySink& sink, std::uint64_t& handed, const BodyRoom* room);
  // Hands exactly length bytes to the sink, filling (or reading into the sink's
  // room) as needed.
  bool pass(std::uint64_t length, const BodySink& sink, std::uint64_t& handed, const BodyRoom* room);

  Stream& stream_;
  // Received bytes live in buffer_[0, end_); those before pos_ are consumed. The
  // vector only grows, so fills read straight into it without a second copy.
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Spaces and tabs at both ends are ignored; the rest must be 1 to 19 decimal
// digits that fit in 64 bits.
bool parseDecimal(std::string_view text, std::uint64_t* value);

}  // namespace localsend::http
