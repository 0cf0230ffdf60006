// The HTTP/1.1 reader: one table of heads and bodies with their limits, walked over
// an in-memory stream cut into pieces of several sizes and over a loopback socket.
#include "engine/http/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/socket.h"
#include "engine/http/socket_stream.h"
#include "tests/engine/http/memory_stream.h"

namespace localsend::http {
namespace {

using testing_support::MemoryStream;

// Feeds complete or deliberately cut HTTP messages to a Reader and compares its results and the
// delivered bytes. The table from cases() goes through check(), which reads a head and then its
// body into a StoringSink, once over memory and once over a socket. The body call needs the head
// that readHead filled, since that decides how the body ends. Bytes read ahead stay in the Reader,
// so one Reader has to serve a whole connection. The later tests build their own streams for
// single behaviours, and the last two check framing and number parsing.
struct Case {
  const char* name;
  std::string input;
  bool request;
  std::size_t headLimit;
  ReadResult head;
  std::uint64_t bodyLimit = 65536;
  ReadResult body = ReadResult::Ok;
  // The bytes the sink must have received; nullopt where that depends on how the
  // input arrives.
  std::optional<std::string> bodyBytes = std::string();
};

// Gives only the field lines; the caller adds the empty line that ends the head. Used to stand on
// both sides of the field limit, with 99 and 100 lines.
std::string headerLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-Field-" + std::to_string(i) + ": v\r\n";
  return lines;
}

// Like headerLines, this leaves out the closing empty line, so the caller decides where the
// trailer ends.
std::string trailerLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "T" + std::to_string(i) + ": x\r\n";
  return lines;
}

// Its 26 bytes are 1a in hex, so the chunk cases exercise a letter digit in the size.
const std::string kTwentySix = "abcdefghijklmnopqrstuvwxyz";

// Cases that stop after the head result take the defaults: limit 65536, result Ok and no body
// bytes. So where "hello" follows a head without a length, a 204 or a 1xx, the case also demands
// that none of it reaches the sink.
std::vector<Case> cases() {
  // Large enough that the count limit is what is tested: 100 generated field lines take about 1500
  // bytes, far below 16384. The two size cases set limits of 64 and 60 instead.
  constexpr std::size_t kHead = 16384;
  // Ends with the empty line, so a case appends its first chunk size directly.
  const std::string chunkedPost = "POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  return {
      {"two empty lines before a request are skipped", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", true, kHead, ReadResult::Ok},
      {"third empty line is broken", "\r\n\r\n\r\nGET / HTTP/1.1\r\n\r\n", true, kHead, ReadResult::Broken},
      {"99 header fields are read", "GET / HTTP/1.1\r\n" + headerLines(99) + "\r\n", true, kHead, ReadResult::Ok},
      {"100 header fields are too large", "GET / HTTP/1.1\r\n" + headerLines(100) + "\r\n", true, kHead,
       ReadResult::TooLarge},
      {"clean close before a message", "", true, kHead, ReadResult::Closed},
      {"close inside the start line", "GET / HT", true, kHead, ReadResult::Broken},
      {"close inside a header line", "GET / HTTP/1.1\r\nHost: a", true, kHead, ReadResult::Broken},
      {"close before the empty line", "GET / HTTP/1.1\r\nHost: a\r\n", true, kHead, ReadResult::Broken},
      {"request line with one space", "GET /\r\n\r\n", true, kHead, ReadResult::Broken},
      {"request line of version 1.0", "GET / HTTP/1.0\r\n\r\n", true, kHead, ReadResult::Ok},
      {"request line without HTTP version", "GET / FTP/1.1\r\n\r\n", true, kHead, ReadResult::Broken},
      {"lone LF is not a line end", "GET / HTTP/1.1\n\n", true, kHead, ReadResult::Broken},
      {"start line over the limit", "GET /" + std::string(100, 'x') + " HTTP/1.1\r\n\r\n", true, 64,
       ReadResult::TooLarge},
      {"head over the limit", "GET / HTTP/1.1\r\n" + headerLines(5) + "\r\n", true, 60, ReadResult::TooLarge},
      {"header line without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", true, kHead, ReadResult::Broken},
      {"header line starting with colon", "GET / HTTP/1.1\r\n: x\r\n\r\n", true, kHead, ReadResult::Broken},
      {"status line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, kHead, ReadResult::Ok, 65536,
       ReadResult::Ok, "ok"},
      {"status line without reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, kHead, ReadResult::Ok},
      {"status below 100", "HTTP/1.1 099 Odd\r\n\r\n", false, kHead, ReadResult::Broken},
      {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, kHead, ReadResult::Broken},
      {"status line without HTTP", "HTTX/1.1 200 OK\r\n\r\n", false, kHead, ReadResult::Broken},
      {"space before the colon hides the length", "POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\nhello", true, kHead,
       ReadResult::Ok},
      {"request without length has an empty body", "POST / HTTP/1.1\r\n\r\nhello", true, kHead, ReadResult::Ok},
      {"response without length runs to the end", "HTTP/1.1 200 OK\r\n\r\nhello", false, kHead, ReadResult::Ok, 65536,
       ReadResult::Ok, "hello"},
      {"response to the end over the limit", "HTTP/1.1 200 OK\r\n\r\nhello", false, kHead, ReadResult::Ok, 4,
       ReadResult::TooLarge, std::nullopt},
      {"204 response has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", false, kHead,
       ReadResult::Ok},
      {"1xx response has no body", "HTTP/1.1 100 Continue\r\n\r\nhello", false, kHead, ReadResult::Ok},
      {"body by length", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Ok, "hello"},
      {"length over the limit leaves the body unread", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", true, kHead,
       ReadResult::Ok, 4, ReadResult::TooLarge, ""},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Broken, ""},
      {"length of 20 digits", "POST / HTTP/1.1\r\nContent-Length: 00000000000000000001\r\n\r\nh", true, kHead,
       ReadResult::Ok, 65536, ReadResult::Broken, ""},
      {"body cut short", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nhello", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Broken, "hello"},
      {"chunk size with an extension", chunkedPost + "1a;ext=1\r\n" + kTwentySix + "\r\n0\r\n\r\n", true, kHead,
       ReadResult::Ok, 65536, ReadResult::Ok, kTwentySix},
      {"chunk size with 0x", chunkedPost + "0x1a\r\n" + kTwentySix + "\r\n0\r\n\r\n", true, kHead, ReadResult::Ok,
       65536, ReadResult::Broken, ""},
      {"chunk size of 16 digits", chunkedPost + "000000000000001a\r\n" + kTwentySix + "\r\n0\r\n\r\n", true, kHead,
       ReadResult::Ok, 65536, ReadResult::Broken, ""},
      {"chunk size of 15 digits", chunkedPost + "00000000000001a\r\n" + kTwentySix + "\r\n0\r\n\r\n", true, kHead,
       ReadResult::Ok, 65536, ReadResult::Ok, kTwentySix},
      {"chunk size empty", chunkedPost + " ;x\r\nab\r\n0\r\n\r\n", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Broken, ""},
      {"chunked over the limit delivers exactly the limit", chunkedPost + "5\r\nabcde\r\na\r\n0123456789\r\n0\r\n\r\n",
       true, kHead, ReadResult::Ok, 10, ReadResult::TooLarge, "abcde01234"},
      {"chunk data without its CR LF", chunkedPost + "3\r\nabcX\r\n0\r\n\r\n", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Broken, "abc"},
      {"chunked body that ends early", chunkedPost + "5\r\nabcde\r\n", true, kHead, ReadResult::Ok, 65536,
       ReadResult::Broken, "abcde"},
      {"32 trailer lines", chunkedPost + "2\r\nok\r\n0\r\n" + trailerLines(32) + "\r\n", true, kHead, ReadResult::Ok,
       65536, ReadResult::Ok, "ok"},
      {"33 trailer lines", chunkedPost + "2\r\nok\r\n0\r\n" + trailerLines(33) + "\r\n", true, kHead, ReadResult::Ok,
       65536, ReadResult::Broken, "ok"},
      {"chunked wins over a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
       kHead, ReadResult::Ok, 65536, ReadResult::Ok, "ok"},
  };
}

// A body sink with a store of its own that, when asked, offers the reader a few
// bytes of room at a time; bytes read into that room must not be copied again.
struct StoringSink {
  // Allocated at full size and not grown, because the reader holds pointers into it between calls.
  // The 262144 bytes must exceed the largest body stored here, which is 200000; the sink itself
  // does not check the bound.
  std::vector<char> store = std::vector<char>(1 << 18);
  // Both the number of bytes received and the place where the next ones go.
  std::size_t filled = 0;
  // Counts only bytes that the reader had already placed in the offered room.
  std::size_t inPlace = 0;
  // Small by default, so that even short bodies need several rooms and cross their edges.
  std::size_t roomSize = 5;

  // The returned function holds a pointer to this object, so the object must stay in place and
  // outlive the reading.
  BodySink sink() {
    return [this](const char* data, std::size_t length) {
      // Data that starts at the next free place was read straight into the room, so it is only
      // counted. Data from elsewhere, such as the reader's own buffer, is copied there first. Both
      // ways advance filled, which moves the next room along.
      if (data == store.data() + filled) {
        inPlace += length;
      } else {
        std::copy(data, data + length, store.data() + filled);
      }
      filled += length;
      return true;
    };
  }
  BodyRoom room() {
    // Worked out afresh at every call, so the room begins after the bytes the sink has taken. When
    // the store is nearly full, the span shrinks to what is left.
    return [this] { return std::span<char>(store.data() + filled, std::min(roomSize, store.size() - filled)); };
  }
  std::string bytes() const { return std::string(store.data(), filled); }
};

// Reads a head and, when it is Ok, the body; checks both against the case.
void check(const Case& c, Stream& stream, const std::string& how, bool offerRoom = false) {
  SCOPED_TRACE(std::string(c.name) + " (" + how + (offerRoom ? ", into the sink's room)" : ")"));
  Reader reader(stream);
  Head head;
  ASSERT_EQ(reader.readHead(head, c.request, c.headLimit), c.head);
  // A failed head says nothing reliable about a body, so the body fields of the case are not
  // looked at.
  if (c.head != ReadResult::Ok) return;
  StoringSink store;
  BodyRoom room = store.room();
  // Starts at a value that no case delivers, so the check below fails if body() leaves the count
  // unset, for example when it refuses a length over the limit before reading.
  std::uint64_t count = 99;
  ReadResult body = reader.body(head, c.request, c.bodyLimit, store.sink(), &count, offerRoom ? &room : nullptr);
  EXPECT_EQ(body, c.body);
  // Holds for failed bodies too: a chunked body cut off at limit 10 reports 10 although the result
  // is TooLarge.
  EXPECT_EQ(count, store.filled);
  if (c.bodyBytes) {
    EXPECT_EQ(store.bytes(), *c.bodyBytes);
  }
}

TEST(Reader, LimitsAndFailuresOverMemoryInAnyPieces) {
  for (const Case& c : cases()) {
    // Pieces of 1 put a break at every place, also between CR and LF; pieces of 7 mix whole and
    // broken tokens; 65536 hands over any of these inputs in a single read.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      for (bool offerRoom : {false, true}) {
        MemoryStream stream(c.input, piece);
        check(c, stream, "pieces of " + std::to_string(piece), offerRoom);
      }
    }
  }
}

// A large body read into the sink's room arrives whole and, apart from what came
// with the head, without a copy through the reader's buffer.
TEST(Reader, BodyReadIntoTheSinksRoomSkipsTheBuffer) {
  std::string body(200000, '\0');
  // The i / 251 part keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1792 + 1, which narrows to 1. A shifted or repeated block therefore shows.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with a length");
    // The chunk size 30d40 is hex for 200000, the length of the body, and has to change together
    // with it.
    std::string input = chunked
                            ? "POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n30d40\r\n" + body + "\r\n0\r\n\r\n"
                            : "POST /u HTTP/1.1\r\nContent-Length: 200000\r\n\r\n" + body;
    MemoryStream stream(input, 4096);
    Reader reader(stream);
    Head head;
    ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
    StoringSink store;
    store.roomSize = 65536;
    BodyRoom room = store.room();
    ASSERT_EQ(reader.body(head, true, 1 << 20, store.sink(), nullptr, &room), ReadResult::Ok);
    EXPECT_EQ(store.bytes(), body);
    // The read that completes the head may bring body bytes along, but at most one piece of 4096.
    // So at least 195904 of the 200000 bytes must have gone directly into the room.
    EXPECT_GE(store.inPlace, body.size() - 4096);
  }
}

TEST(Reader, LimitsAndFailuresOverLoopbackSocket) {
  for (const Case& c : cases()) {
    Socket writer, readerSocket;
    std::string error;
    ASSERT_TRUE(connectedLoopbackPair(&writer, &readerSocket, &error)) << error;
    // Every input is far below the socket buffers, so it can be sent before reading.
    SocketStream out(writer.handle());
    ASSERT_TRUE(out.write(c.input.data(), c.input.size()));
    // Closed before reading, so that the reader meets the end of the input. The cases for a cut
    // message and for a body running to the end would otherwise wait for more bytes.
    writer.close();
    SocketStream in(readerSocket.handle());
    check(c, in, "loopback");
  }
}

TEST(Reader, HeadFieldsAreCutAndNamesLowerCased) {
  MemoryStream stream(
      "POST /api/x?a=1?b HTTP/1.1\r\nContent-TYPE:\t text/plain \t\r\nX-Dup: first\r\nx-dup: second\r\n"
      "Connection: Keep-Alive, CLOSE\r\n\r\n");
  Reader reader(stream);
  Head head;
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.target, "/api/x?a=1?b");
  EXPECT_EQ(head.path, "/api/x");
  // Only the first question mark separates path from query; the second belongs to the query.
  EXPECT_EQ(head.query, "a=1?b");
  EXPECT_EQ(head.status, 0);
  ASSERT_EQ(head.headers.size(), 4u);
  EXPECT_EQ(head.headers[0].first, "content-type");
  EXPECT_EQ(head.headers[0].second, "text/plain");
  ASSERT_NE(head.find("x-dup"), nullptr);
  // Both duplicates are kept in headers, which is why four are counted, but find() gives the
  // first.
  EXPECT_EQ(*head.find("x-dup"), "first");
  // The option is found although it is second in the list and written in capitals.
  EXPECT_TRUE(head.wantsClose());
  EXPECT_FALSE(head.chunked());
  EXPECT_EQ(head.find("host"), nullptr);
}

TEST(Reader, HeadIsClearedBeforeReading) {
  MemoryStream stream("HTTP/1.1 404 Not Found\r\n\r\n");
  Reader reader(stream);
  Head head;
  // Stands for what an earlier message left in a reused Head; a request's method must not survive
  // into a response.
  head.method = "GET";
  head.headers.emplace_back("a", "b");
  ASSERT_EQ(reader.readHead(head, false, 16384), ReadResult::Ok);
  EXPECT_EQ(head.status, 404);
  EXPECT_TRUE(head.method.empty());
  EXPECT_TRUE(head.headers.empty());
}

TEST(Reader, BytesReadAheadBelongToTheNextRequest) {
  MemoryStream stream(
      "POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
      "POST /two HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ndef\r\n0\r\n\r\n"
      "GET /three HTTP/1.1\r\n\r\n");
  // The stream hands over all three requests in one read, so the later ones exist only in this
  // Reader's buffer. A second Reader on the same stream would find nothing.
  Reader reader(stream);
  Head head;
  std::string text;
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  ASSERT_EQ(reader.bodyText(head, true, 100, text), ReadResult::Ok);
  EXPECT_EQ(text, "abc");
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  EXPECT_EQ(head.path, "/two");
  ASSERT_EQ(reader.bodyText(head, true, 100, text), ReadResult::Ok);
  // The text holds "def" and not "abcdef", so bodyText replaces what the string held before.
  EXPECT_EQ(text, "def");
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  EXPECT_EQ(head.path, "/three");
  // The input ends exactly between two messages, which counts as a clean close and not as Broken.
  EXPECT_EQ(reader.readHead(head, true, 16384), ReadResult::Closed);
}

TEST(Reader, RefusingSinkStopsWithBrokenAndCountsWhatItGot) {
  // The head is 39 bytes long, so in pieces of 4 the first body byte arrives with the end of the
  // head and the others in later reads. That gives the sink the second call it needs to refuse.
  MemoryStream stream("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", 4);
  Reader reader(stream);
  Head head;
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  std::uint64_t count = 0;
  int calls = 0;
  auto refuseSecond = [&calls](const char*, std::size_t) { return ++calls < 2; };
  EXPECT_EQ(reader.body(head, true, 100, refuseSecond, &count), ReadResult::Broken);
  EXPECT_EQ(calls, 2);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 10u);
}

TEST(Reader, LargeBodyStreamsInBlocksOverLoopback) {
  Socket writer, readerSocket;
  std::string error;
  ASSERT_TRUE(connectedLoopbackPair(&writer, &readerSocket, &error)) << error;
  constexpr std::uint64_t kSize = 8u << 20;
  // Sent from a thread of its own because 8 MiB may not fit in the socket buffers: writing
  // everything first could block with nobody reading.
  std::thread sending([&writer] {
    SocketStream out(writer.handle());
    std::string head = "POST /upload HTTP/1.1\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
    std::string block(1 << 20, '\0');
    bool sent = out.write(head.data(), head.size());
    for (std::uint64_t offset = 0; sent && offset < kSize; offset += block.size()) {
      // The value follows from the position in the whole body, so the receiver can check it
      // without a copy. Since 65536 leaves 25 when divided by 251, a lost or doubled block of that
      // size would shift the pattern.
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((offset + i) % 251);
      sent = out.write(block.data(), block.size());
    }
  });
  SocketStream in(readerSocket.handle());
  Reader reader(in);
  Head head;
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  std::uint64_t seen = 0;
  std::size_t largestPiece = 0;
  bool intact = true;
  auto sink = [&](const char* data, std::size_t length) {
    largestPiece = std::max(largestPiece, length);
    // Here seen is still the offset of the piece's first byte, so it is advanced only after the
    // comparison. One wrong byte leaves intact false for good.
    for (std::size_t i = 0; i < length; ++i) intact = intact && data[i] == static_cast<char>((seen + i) % 251);
    seen += length;
    return true;
  };
  std::uint64_t count = 0;
  // The limit equals the body length, so this also shows that a body of exactly the limit is
  // accepted.
  EXPECT_EQ(reader.body(head, true, kSize, sink, &count), ReadResult::Ok);
  sending.join();
  EXPECT_EQ(count, kSize);
  EXPECT_TRUE(intact);
  // Pieces come straight from one block of the reader's buffer.
  EXPECT_LE(largestPiece, 65536u);
}

// Heads whose body end is in doubt: what the server must refuse before it reads on.
TEST(RequestFraming, OnlyOneUnambiguousBodyEndIsServed) {
  struct FramingCase {
    const char* name;
    std::string head;
    bool valid;
  };
  // Two equal lengths agree on one end and pass. With 5 and 50 there are two possible ends, and
  // the bytes between them could be taken for body or for the next request. A length beside
  // chunked is refused for the same doubt, although the reader alone would let chunked win.
  const FramingCase table[] = {
      {"version 1.1 with a length", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", true},
      {"version 1.0 without a body", "GET / HTTP/1.0\r\n\r\n", true},
      {"version 2.0", "GET / HTTP/2.0\r\n\r\n", false},
      {"version 1.2", "GET / HTTP/1.2\r\n\r\n", false},
      {"version 1.10", "GET / HTTP/1.10\r\n\r\n", false},
      {"two equal lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n", true},
      {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n", false},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"chunked in capitals", "POST / HTTP/1.1\r\nTransfer-Encoding: CHUNKED\r\n\r\n", true},
      {"another coding before chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false},
      {"identity coding", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", false},
      {"chunked twice", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", false},
      {"chunked and a length", "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", false},
  };
  for (const FramingCase& c : table) {
    MemoryStream stream(c.head);
    Reader reader(stream);
    Head head;
    // The reader accepts even the heads marked false, such as version 2.0. Refusing them is left
    // to requestFramingValid, so a caller needs both steps before it reads a body.
    ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok) << c.name;
    EXPECT_EQ(requestFramingValid(head), c.valid) << c.name;
  }
}

TEST(ParseDecimal, AcceptsOnlyBoundedDigits) {
  struct DecimalCase {
    const char* text;
    bool ok;
    std::uint64_t value;
  };
  // Nineteen digits fit in 64 bits whatever they are, so the limit is on digits and not on value:
  // twenty digits are refused even when they mean 1. Spaces and tabs are cut at the ends but not
  // accepted between digits.
  const DecimalCase table[] = {
      {"0", true, 0},
      {" \t42\t ", true, 42},
      {"9999999999999999999", true, 9999999999999999999ull},
      {"00000000000000000001", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"+1", false, 0},
      {"-1", false, 0},
      {"1 2", false, 0},
      {"12a", false, 0},
  };
  for (const DecimalCase& c : table) {
    // Preset to 7, which no case expects, so a success that stores nothing is noticed. After a
    // failure the value is not checked, and callers should go by the result alone.
    std::uint64_t value = 7;
    EXPECT_EQ(parseDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace localsend::http
