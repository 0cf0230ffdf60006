// What the send job tests run on: the receiver tests' world (a network namespace,
// two device identities, our Receiver on 127.0.0.1), a recorder of the job's end, and
// a scripted HTTPS receiver on an ephemeral loopback port that answers each request
// as the test says and remembers what it was sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/reader.h"
#include "engine/http/response.h"
#include "engine/http/socket.h"
#include "engine/http/socket_stream.h"
#include "engine/send/send_job.h"
#include "engine/security/tls_channel.h"
#include "tests/engine/receive/receiver_harness.h"

namespace send_testing {

using namespace std::chrono_literals;
using receiver_testing::devices;
using Kind = localsend::SendOutcome::Kind;

// The sender's client credentials in the shared form a job takes; the test program's
// devices() keeps them alive.
inline std::shared_ptr<const localsend::TlsCredentials> senderCredentials() {
  return std::shared_ptr<const localsend::TlsCredentials>(std::shared_ptr<void>(), devices().sender.client.get());
}

inline localsend::Target loopbackTarget(std::uint16_t port, const std::string& fingerprint) {
  localsend::Target target;
  target.host = "127.0.0.1";
  target.port = port;
  target.https = true;
  target.fingerprint = fingerprint;
  return target;
}

// Stands in for the job's owner: keeps every outcome the end callback gave.
class EndRecorder {
 public:
  localsend::SendJob::EndCallback callback() {
    return [this](const localsend::SendOutcome& outcome) {
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes_.push_back(outcome);
      changed_.notify_all();
    };
  }
  // The first outcome, once it came; none at the limit.
  std::optional<localsend::SendOutcome> wait(std::chrono::milliseconds limit = 30s) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return !outcomes_.empty(); })) return std::nullopt;
    return outcomes_.front();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<localsend::SendOutcome> outcomes_;
};

// Polls until check holds; false at the limit.
inline bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline bool inPhase(localsend::SendJob& job, localsend::SendPhase phase) {
  std::optional<localsend::SendProgress> progress = job.progress();
  return progress && progress->phase == phase;
}

// One HTTPS (or, when told, plain HTTP) peer on 127.0.0.1 with the receiver's certificate. Connections are taken
// one at a time (a send job makes them one after another); each request is answered
// by the script, or never when the reply says hang.
// A stream that gives one byte read ahead of it before the rest.
class FirstByteStream : public localsend::http::Stream {
 public:
  FirstByteStream(char first, localsend::http::Stream& rest) : first_(first), rest_(rest) {}
  std::int32_t read(void* buffer, std::int32_t capacity) override {
    if (given_ || capacity < 1) return rest_.read(buffer, capacity);
    given_ = true;
    *static_cast<char*>(buffer) = first_;
    return 1;
  }
  bool write(const void* data, std::uint64_t length) override { return rest_.write(data, length); }

 private:
  char first_;
  bool given_ = false;
  localsend::http::Stream& rest_;
};

class ScriptedReceiver {
 public:
  struct Seen {
    std::string target;  // path and query as sent
    std::string body;
  };
  struct Reply {
    int status = 200;
    std::string body;
    bool hang = false;  // read on until the client gives up
  };
  using Script = std::function<Reply(const Seen&)>;

  explicit ScriptedReceiver(Script script, bool tls = true) : script_(std::move(script)), tls_(tls) {
    int error = 0;
    listener_ = localsend::listenTcp(receiver_testing::kLoopback, 0, &error);
    if (!listener_.valid()) throw std::runtime_error("no listener");
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedReceiver() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      if (current_ != localsend::kNoSocket) localsend::shutdownSocket(current_);
    }
    localsend::shutdownSocket(listener_.handle());
    thread_.join();
  }

  std::uint16_t port() const { return localsend::localPort(listener_.handle()); }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<std::string> targets() {
    std::vector<std::string> targets;
    for (const Seen& request : seen()) targets.push_back(request.target);
    return targets;
  }

 private:
  void serve() {
    for (;;) {
      localsend::Socket connection;
      std::uint32_t peer = 0;
      int error = 0;
      auto accepted = localsend::acceptConnection(listener_.handle(), &connection, &peer, &error);
      if (accepted == localsend::AcceptResult::ended) return;
      if (accepted != localsend::AcceptResult::accepted) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        current_ = connection.handle();
      }
      answer(connection.handle());
      std::lock_guard<std::mutex> lock(mutex_);
      current_ = localsend::kNoSocket;
    }
  }

  void answer(localsend::SocketHandle socket) {
    localsend::setTimeouts(socket, 20000, 20000);
    if (!tls_) {
      // Like a plain HTTP server, a TLS hello is refused at once rather than read as
      // the start of a request head that never ends.
      char first = 0;
      if (localsend::receiveSome(socket, &first, 1) != 1 || first == 0x16) return;
      localsend::http::SocketStream plain(socket);
      FirstByteStream stream(first, plain);
      exchange(stream);
      return;
    }
    localsend::TlsChannel channel(socket, *devices().receiver.server);
    std::string error;
    if (!channel.handshake(&error)) return;
    exchange(channel);
    channel.shutdown();
  }

  void exchange(localsend::http::Stream& channel) {
    localsend::http::Reader reader(channel);
    localsend::http::Head head;
    Seen request;
    if (reader.readHead(head, true, 16384) != localsend::http::ReadResult::Ok) return;
    request.target = head.target;
    if (reader.bodyText(head, true, 64 << 20, request.body) != localsend::http::ReadResult::Ok) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(request);
    }
    Reply reply = script_(request);
    if (reply.hang) {
      char byte;
      while (channel.read(&byte, 1) > 0) {
      }
      return;
    }
    localsend::http::writeResponse(channel, reply.status, reply.body, reply.body.empty() ? "" : "application/json",
                                   true);
  }

  Script script_;
  bool tls_;
  localsend::Socket listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  localsend::SocketHandle current_ = localsend::kNoSocket;
  bool stopping_ = false;
};

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace send_testing
