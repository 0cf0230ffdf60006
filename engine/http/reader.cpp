// The HTTP/1.1 reader: heads with firm limits, and bodies by length, to the end
// of the stream or in chunks.
#include "engine/http/reader.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace localsend::http {
namespace {

// The size of one stream read into the reader's own buffer, and the free space fill makes for it.
constexpr std::size_t kBlock = 65536;
// The most one read into a sink's room asks for; keeps the count in a stream read's range.
constexpr std::uint64_t kMostReadIntoRoom = 4 * kBlock;
constexpr std::size_t kMostHeaders = 99;
constexpr std::size_t kChunkSizeLineLimit = 1024;
constexpr std::size_t kTrailerLineLimit = 8192;
constexpr int kMostTrailerLines = 32;
constexpr int kMostEmptyLinesSkipped = 2;

std::string_view trimSpaceTab(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// 1 to 15 hexadecimal digits after dropping extensions and surrounding blanks.
bool parseChunkSize(std::string_view line, std::uint64_t* size) {
  // 15 digits are 60 bits, so the size fits its 64-bit value. The line "1A;x=1" gives 26.
  return base::parseHex(trimSpaceTab(line.substr(0, line.find(';'))), 15, size);
}

// Cuts at the first and the last space, so spaces inside the target stay in it. "GET /a?b=1
// HTTP/1.1" gives the path "/a" and the query "b=1"; a line with only one space is refused.
bool parseRequestLine(const std::string& line, Head& head) {
  std::size_t first = line.find(' ');
  std::size_t last = line.rfind(' ');
  if (first == std::string::npos || first == last) return false;
  if (!std::string_view(line).substr(last + 1).starts_with("HTTP/")) return false;
  head.method = line.substr(0, first);
  head.version = line.substr(last + 1);
  head.target = line.substr(first + 1, last - first - 1);
  std::size_t question = head.target.find('?');
  head.path = head.target.substr(0, question);
  head.query = question == std::string::npos ? std::string() : head.target.substr(question + 1);
  return true;
}

bool parseStatusLine(const std::string& line, Head& head) {
  if (!std::string_view(line).starts_with("HTTP/")) return false;
  std::size_t space = line.find(' ');
  if (space == std::string::npos) return false;
  head.version = line.substr(0, space);
  std::uint64_t status = 0;
  // Only the three characters after the space are read; the reason text is ignored. "HTTP/1.1 20
  // x" gives 20 and fails the range check below.
  if (!parseDecimal(std::string_view(line).substr(space + 1, 3), &status)) return false;
  if (status < 100 || status > 999) return false;
  head.status = static_cast<std::int32_t>(status);
  return true;
}

}  // namespace

// Blanks around the digits are allowed, but no sign and no blank between them. On false, value is
// left untouched.
bool parseDecimal(std::string_view text, std::uint64_t* value) {
  text = trimSpaceTab(text);
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits cannot overflow
  }
  *value = result;
  return true;
}

// Compares exactly, and readHead stores names in lower case, so name must be lower case too. Of
// repeated headers the first is returned, and the pointer holds only while headers stays
// unchanged.
const std::string* Head::find(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (headerName == name) return &value;
  }
  return nullptr;
}

bool Head::chunked() const {
  const std::string* value = find("transfer-encoding");
  return value && base::asciiLower(*value).find("chunked") != std::string::npos;
}

// Refuses a request whose body length could be read in two ways. Repeated lengths must be the same
// text, so "5" and "05" are refused, and a length next to a transfer encoding is refused as well.
// It belongs before body, which does not compare the two and goes by chunked first.
bool requestFramingValid(const Head& head) {
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0") return false;
  const std::string* length = nullptr;
  int encodings = 0;
  for (const auto& [name, value] : head.headers) {
    if (name == "content-length") {
      if (length && *length != value) return false;
      length = &value;
    } else if (name == "transfer-encoding") {
      if (++encodings > 1 || base::asciiLower(value) != "chunked") return false;
    }
  }
  return encodings == 0 || length == nullptr;
}

bool Head::wantsClose() const {
  const std::string* value = find("connection");
  return value && base::asciiLower(*value).find("close") != std::string::npos;
}

// Adds one stream read behind the unread bytes, which lie from pos_ up to end_. Both the move and
// the resize can change where bytes lie, so pointers into buffer_ must be taken again after a
// call. The end of the stream and a failed read both give false, and the caller decides what that
// means.
bool Reader::fill() {
  // Consumed bytes move out only once they are at least half of what is held, so
  // each byte moves at most about once.
  if (pos_ != 0 && pos_ * 2 >= end_) {
    // With pos_ at 100 and end_ at 150 the 50 unread bytes move to the front; with pos_ at 40
    // nothing moves.
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (buffer_.size() < end_ + kBlock) buffer_.resize(end_ + kBlock);
  std::int32_t got = stream_.read(buffer_.data() + end_, static_cast<std::int32_t>(kBlock));
  if (got <= 0) return false;
  end_ += static_cast<std::size_t>(got);
  return true;
}

// Only CR LF ends a line; a CR or LF alone stays in the text. Closed means the stream ended with
// nothing unread, Broken that it ended inside a line. After TooLarge nothing has been consumed.
ReadResult Reader::readLine(std::string& out, std::size_t limit) {
  std::size_t searched = pos_;  // CR LF cannot start before here
  for (;;) {
    const char* start = buffer_.data();
    std::size_t lineEnd = std::string::npos;
    if (end_ - pos_ >= 2) {
      for (std::size_t i = searched; i + 1 < end_; ++i) {
        if (start[i] == '\r' && start[i + 1] == '\n') {
          lineEnd = i;
          break;
        }
      }
    }
    if (lineEnd != std::string::npos) {
      if (lineEnd - pos_ > limit) return ReadResult::TooLarge;
      out.assign(start + pos_, lineEnd - pos_);
      pos_ = lineEnd + 2;
      return ReadResult::Ok;
    }
    // Stops a line that never ends from growing the buffer without bound.
    if (end_ - pos_ > limit) return ReadResult::TooLarge;
    std::size_t unconsumed = end_ - pos_;
    searched = unconsumed >= 1 ? end_ - 1 : end_;  // a CR at the end may pair with the next LF
    std::size_t before = pos_;
    if (!fill()) return unconsumed == 0 ? ReadResult::Closed : ReadResult::Broken;
    // With pos_ at 100, end_ at 150 and searched at 149, a move sets pos_ to 0, and searched
    // becomes 49, the same byte as before.
    searched -= before - pos_;  // fill may have moved the unconsumed bytes to the front
  }
}

// The head is emptied first and may be partly filled when the result is not Ok. Closed can come
// only before the start line, so a caller can tell a connection that ended between messages from a
// head that was cut off.
ReadResult Reader::readHead(Head& head, bool request, std::size_t limit) {
  head = Head();
  std::string line;
  for (int emptyLines = 0;; ++emptyLines) {
    ReadResult result = readLine(line, limit);
    if (result != ReadResult::Ok) return result;
    if (!line.empty()) break;
    // Two empty lines before the start line are passed over; the third is refused.
    if (emptyLines == kMostEmptyLinesSkipped) return ReadResult::Broken;
  }
  if (!(request ? parseRequestLine(line, head) : parseStatusLine(line, head))) return ReadResult::Broken;

  // Counts the start line and then each header with its CR LF, so the limit holds for the head as
  // a whole and not just for each line.
  std::size_t size = line.size();
  for (;;) {
    ReadResult result = readLine(line, limit);
    if (result == ReadResult::TooLarge) return ReadResult::TooLarge;
    // The head has begun, so even a Closed from readLine means it was cut short.
    if (result != ReadResult::Ok) return ReadResult::Broken;
    if (line.empty()) return ReadResult::Ok;
    size += line.size() + 2;
    if (size > limit || head.headers.size() >= kMostHeaders) return ReadResult::TooLarge;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return ReadResult::Broken;
    head.headers.emplace_back(base::asciiLower(std::string_view(line).substr(0, colon)),
                              std::string(trimSpaceTab(std::string_view(line).substr(colon + 1))));
  }
}

// Hands exactly length bytes to the sink in pieces, or returns false when the stream ends early or
// the sink refuses. A refused piece is already counted in handed and consumed.
bool Reader::pass(std::uint64_t length, const BodySink& sink, std::uint64_t& handed, const BodyRoom* room) {
  while (length > 0) {
    // Reads straight into the receiver's memory and saves a copy, but only when the buffer is
    // empty, as buffered bytes come first in the stream. With no room offered it goes on through
    // the buffer.
    if (pos_ == end_ && room) {
      std::span<char> place = (*room)();
      if (!place.empty()) {
        // Never asks for more than this body still needs, or the start of what follows would land
        // in the sink's memory. With 1,000,000 bytes left and room for 300,000 it asks for
        // 262,144.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({length, place.size(), kMostReadIntoRoom}));
        std::int32_t got = stream_.read(place.data(), static_cast<std::int32_t>(want));
        if (got <= 0) return false;
        std::size_t piece = static_cast<std::size_t>(got);
        length -= piece;
        handed += piece;
        if (!sink(place.data(), piece)) return false;
        continue;
      }
    }
    if (pos_ == end_ && !fill()) return false;
    // Bytes beyond length stay in the buffer for the next readLine or head.
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, end_ - pos_));
    const char* data = buffer_.data() + pos_;
    pos_ += piece;
    length -= piece;
    handed += piece;
    if (!sink(data, piece)) return false;
  }
  return true;
}

ReadResult Reader::fixedBody(std::uint64_t length, std::uint64_t limit, const BodySink& sink, std::uint64_t& handed,
                             const BodyRoom* room) {
  // The length is known up front, so a body over the limit is refused before any of it is read.
  if (length > limit) return ReadResult::TooLarge;
  return pass(length, sink, handed, room) ? ReadResult::Ok : ReadResult::Broken;
}

// Here the end of the stream is the normal end of the body, so it gives Ok even when no byte came.
ReadResult Reader::bodyToEnd(std::uint64_t limit, const BodySink& sink, std::uint64_t& handed) {
  for (;;) {
    if (pos_ == end_ && !fill()) return ReadResult::Ok;
    std::size_t piece = end_ - pos_;
    // The piece that would pass the limit is not handed over at all, unlike in chunkedBody, which
    // fills up to the limit first.
    if (handed + piece > limit) return ReadResult::TooLarge;
    const char* data = buffer_.data() + pos_;
    pos_ = end_;
    handed += piece;
    if (!sink(data, piece)) return ReadResult::Broken;
  }
}

ReadResult Reader::chunkedBody(std::uint64_t limit, const BodySink& sink, std::uint64_t& handed, const BodyRoom* room) {
  std::string line;
  for (;;) {
    std::uint64_t size = 0;
    // Only the chunk of size 0 ends this body, so a stream that closes earlier is Broken.
    if (readLine(line, kChunkSizeLineLimit) != ReadResult::Ok) return ReadResult::Broken;
    if (!parseChunkSize(line, &size)) return ReadResult::Broken;
    if (size == 0) {
      // Trailer lines are read and dropped up to the empty line that ends them. 32 are allowed;
      // the 33rd gives Broken.
      for (int trailers = 0;; ++trailers) {
        if (readLine(line, kTrailerLineLimit) != ReadResult::Ok) return ReadResult::Broken;
        if (line.empty()) return ReadResult::Ok;
        if (trailers == kMostTrailerLines) return ReadResult::Broken;
      }
    }
    // Cannot wrap below zero, as no chunk is passed that would bring handed over the limit. With a
    // limit of 100 and 80 handed, a chunk of 50 passes 20 more bytes and then gives TooLarge.
    std::uint64_t allowed = limit - handed;
    if (size > allowed) {
      return pass(allowed, sink, handed, room) ? ReadResult::TooLarge : ReadResult::Broken;
    }
    if (!pass(size, sink, handed, room)) return ReadResult::Broken;
    // The CR LF after the chunk's data must follow at once; anything else means the size did not
    // match the data.
    if (readLine(line, 2) != ReadResult::Ok || !line.empty()) return ReadResult::Broken;
  }
}

// Picks how the body ends: chunked first, then by length, and only a response without either runs
// to the end of the stream. A request without either has no body, as its sender waits for the
// answer with the connection open.
ReadResult Reader::body(const Head& head, bool request, std::uint64_t limit, const BodySink& sink, std::uint64_t* count,
                        const BodyRoom* room) {
  std::uint64_t handed = 0;
  ReadResult result = ReadResult::Ok;
  // These statuses have no body whatever their headers say; reading one would wait for bytes that
  // do not come or eat into the next response.
  bool bodiless = !request && ((head.status >= 100 && head.status <= 199) || head.status == 204 || head.status == 304);
  if (!bodiless) {
    const std::string* length = head.find("content-length");
    if (head.chunked()) {
      result = chunkedBody(limit, sink, handed, room);
    } else if (length && !length->empty()) {
      std::uint64_t value = 0;
      result = parseDecimal(*length, &value) ? fixedBody(value, limit, sink, handed, room) : ReadResult::Broken;
    } else if (!request) {
      result = bodyToEnd(limit, sink, handed);
    }
  }
  // Set on failure too, so the caller learns how much reached the sink before it.
  if (count) *count = handed;
  return result;
}

// On any result other than Ok, text keeps the part that arrived before the failure.
ReadResult Reader::bodyText(const Head& head, bool request, std::uint64_t limit, std::string& text) {
  text.clear();
  return body(head, request, limit, [&text](const char* data, std::size_t length) {
    text.append(data, length);
    return true;
  });
}

// Reads the body and drops it, so that the next readHead on the same connection starts at the next
// message.
ReadResult Reader::skipBody(const Head& head, bool request, std::uint64_t limit) {
  return body(head, request, limit, [](const char*, std::size_t) { return true; });
}

}  // namespace localsend::http
