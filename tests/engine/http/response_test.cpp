// Response writing byte for byte, the error body, and refusing a request whose
// body the server will not read.
#include "engine/http/response.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/http/socket_stream.h"
#include "tests/engine/http/memory_stream.h"

namespace localsend::http {
namespace {

using testing_support::MemoryStream;

// Checks the bytes that responses put on a stream and what refusing a request does to its
// connection. The formatting cases run against an in-memory stream or plain function calls, so
// their results compare directly with literal text. Refusal needs a real loopback connection with
// a peer on its own thread, because the outcome depends on how TCP treats input left unread when a
// socket closes.
TEST(WriteResponse, WritesExactBytes) {
  struct ResponseCase {
    int status;
    std::string body;
    bool close;
    std::string expected;
  };
  // The content type is passed in every case but written only when there is a body, and 204 leaves
  // out Content-Length as well. The first body is 7 characters long, hence Content-Length: 7. 418
  // has no phrase of its own and gets "Error".
  const ResponseCase table[] = {
      {200, "{\"a\":1}", false,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n"
       "Connection: keep-alive\r\n\r\n{\"a\":1}"},
      {200, "", true, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {204, "", false, "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n"},
      {418, "x", true,
       "HTTP/1.1 418 Error\r\nContent-Type: application/json\r\nContent-Length: 1\r\n"
       "Connection: close\r\n\r\nx"},
  };
  for (const ResponseCase& c : table) {
    MemoryStream stream("");
    EXPECT_TRUE(writeResponse(stream, c.status, c.body, "application/json", c.close));
    EXPECT_EQ(stream.written, c.expected);
  }
}

TEST(WriteResponse, ReportsAFailedWrite) {
  struct RefusingStream : Stream {
    std::int32_t read(void*, std::int32_t) override { return -1; }
    bool write(const void*, std::uint64_t) override { return false; }
  } stream;
  EXPECT_FALSE(writeResponse(stream, 200, "", "", false));
}

TEST(ReasonPhrase, KnownStatusesAndError) {
  const std::pair<int, const char*> table[] = {
      {200, "OK"},
      {204, "No Content"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {409, "Conflict"},
      {413, "Payload Too Large"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
      {302, "Error"},
      {0, "Error"},
  };
  for (const auto& [status, phrase] : table) EXPECT_EQ(reasonPhrase(status), phrase) << status;
}

TEST(ErrorBody, EscapesTheMessageAsJson) {
  EXPECT_EQ(errorBody("Not found"), "{\"message\":\"Not found\"}");
  EXPECT_EQ(errorBody("say \"hi\"\n\\"), "{\"message\":\"say \\\"hi\\\"\\n\\\\\"}");
}

TEST(RefuseUnread, AnswersThenReadsTheBodyAwaySoThePeerGetsTheAnswer) {
  Socket client, server;
  std::string error;
  ASSERT_TRUE(connectedLoopbackPair(&client, &server, &error)) << error;
  // A body far larger than the socket buffers: without reading it away, closing
  // the server's socket would reset the connection and lose the answer.
  const std::string body(3 << 20, 'b');
  std::string answer;
  // The peer sends 3 MiB while this thread reads, so it needs its own thread: on one thread the
  // send would block once the buffers were full. It fills answer, which may be looked at only
  // after the join.
  std::thread peer([&] {
    SocketStream out(client.handle());
    std::string request =
        "POST /api/localsend/v2/upload HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (out.write(request.data(), request.size())) out.write(body.data(), body.size());
    char buffer[4096];
    for (std::int32_t got; (got = out.read(buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  });
  SocketStream stream(server.handle());
  Reader reader(stream);
  Head head;
  ASSERT_EQ(reader.readHead(head, true, 16384), ReadResult::Ok);
  EXPECT_FALSE(refuseUnread(stream, reader, head, server.handle(), 403, "Invalid token"));
  // Closing comes before the join because the peer's read loop stops only when its stream ends.
  server.close();
  peer.join();
  // The length is 12 characters up to the message, 13 for "Invalid token" and 2 to close, 27 in
  // all.
  EXPECT_EQ(answer,
            "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 27\r\n"
            "Connection: close\r\n\r\n{\"message\":\"Invalid token\"}");
}

}  // namespace
}  // namespace localsend::http
