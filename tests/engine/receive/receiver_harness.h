// The small real world the receiver tests run in: a network namespace of the test's
// own (when root) so that the LocalSend ports are free, two device identities, a
// plain TLS client built from the channel and the HTTP reader, a recorder standing
// in for the plug-in's callbacks, and a fixture that runs one receiver on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "engine/core/network.h"
#include "engine/core/prepare_upload.h"
#include "engine/http/address.h"
#include "engine/http/reader.h"
#include "engine/http/socket.h"
#include "engine/receive/receiver.h"
#include "engine/security/hash.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "tests/support/temp_folder.h"

namespace receiver_testing {

using namespace std::chrono_literals;
using localsend::ReceiveOutcome;
using Kind = localsend::ReceiveOutcome::Kind;

// Moves this thread (and the threads it starts) into a fresh network namespace with
// loopback up, so no earlier test's connections (TIME_WAIT) hold the LocalSend
// ports. Called by every test; needs root, without it the tests share the
// machine's loopback (and the CTest lock).
inline bool isolateNetwork() {
  {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    ::close(control);
    return up;
  }
}

struct Device {
  localsend::Identity identity;
  std::unique_ptr<localsend::TlsCredentials> server;
  std::unique_ptr<localsend::TlsCredentials> client;
};

struct Devices {
  testing_support::TempFolder root;
  Device receiver;
  Device sender;
};

inline Device makeDevice(const std::filesystem::path& data) {
  Device device;
  std::string error;
  auto identity = localsend::loadOrCreateIdentity(data, &error);
  if (!identity) throw std::runtime_error("no identity: " + error);
  device.identity = *identity;
  device.server = localsend::acquireCredentials(device.identity, false, &error);
  device.client = localsend::acquireCredentials(device.identity, true, &error);
  if (!device.server || !device.client) throw std::runtime_error("no credentials: " + error);
  return device;
}

// Made once per test program, in a key store of its own.
inline Devices& devices() {
  static Devices made;
  static const bool ready = [] {
    ::setenv("XDG_DATA_HOME", (made.root / "share").c_str(), 1);
    made.receiver = makeDevice(made.root / "receiver");
    made.sender = makeDevice(made.root / "sender");
    return true;
  }();
  (void)ready;
  return made;
}

inline std::filesystem::path senderKeyFile() {
  return devices().root / "share" / "rendalo" / "keys" / devices().sender.identity.keyName;
}

// A desktop device of this test with the given name and certificate.
inline localsend::DeviceInfo testDeviceInfo(const char* alias, const std::string& fingerprint) {
  localsend::DeviceInfo info;
  info.alias = alias;
  info.version = "2.2";
  info.deviceModel = "Linux";
  info.deviceType = "desktop";
  info.fingerprint = fingerprint;
  return info;
}

inline localsend::DeviceInfo senderInfo() {
  localsend::DeviceInfo info = testDeviceInfo("Tester", devices().sender.identity.fingerprint);
  info.port = 53317;
  return info;
}

inline constexpr std::uint32_t kLoopback = 0x7F000001;

inline localsend::Network loopbackNetwork(std::int32_t prefix = 8) {
  localsend::Network network;
  network.addressText = "127.0.0.1";
  network.address = kLoopback;
  network.prefixLength = prefix;
  return network;
}

// A TCP connection from a chosen loopback address; invalid when it could not connect.
inline localsend::Socket connectFrom(std::uint32_t local, std::uint16_t port) {
  int error = 0;
  localsend::Socket socket = localsend::createTcpSocket(&error);
  if (!socket.valid()) return socket;
  if (local != 0 && !localsend::bindSocket(socket.handle(), local, 0, &error)) return {};
  if (localsend::startConnect(socket.handle(), kLoopback, port, &error) == localsend::ConnectStart::failed) {
    return {};
  }
  return socket;
}

// True when the peer closed the connection within the time (a read gives 0 or fails).
inline bool closedWithin(localsend::SocketHandle socket, std::chrono::milliseconds limit) {
  localsend::setTimeouts(socket, static_cast<int>(limit.count()), 1000);
  char byte;
  errno = 0;
  std::int64_t got = localsend::receiveSome(socket, &byte, 1);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Threads of this process now.
inline std::size_t processThreads() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    count += 1;
  }
  return count;
}

// True when the process is down to at most count threads within the limit (a thread
// that was joined may take a moment to leave the list).
inline bool threadsDownTo(std::size_t count, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (processThreads() > count) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct Response {
  int status = 0;  // 0: no answer came
  std::string body;
  bool close = false;  // the answer said "Connection: close"
  std::string message() const {
    auto json = base::Json::parse(body);
    return json ? json->get("message").str() : std::string();
  }
};

// A sender made of our own parts: TLS with the sender's certificate and the reader.
class Client {
 public:
  explicit Client(std::uint16_t port, std::uint32_t from = 0) {
    socket_ = connectFrom(from, port);
    if (!socket_.valid()) return;
    localsend::setTimeouts(socket_.handle(), 20000, 20000);
    channel_ = std::make_unique<localsend::TlsChannel>(socket_.handle(), *devices().sender.client);
    std::string error;
    if (!channel_->handshake(&error)) {
      channel_.reset();
      return;
    }
    reader_ = std::make_unique<localsend::http::Reader>(*channel_);
  }
  ~Client() { close(); }

  bool connected() const { return reader_ != nullptr; }
  localsend::SocketHandle socket() const { return socket_.handle(); }

  bool send(std::string_view bytes) { return channel_ && channel_->write(bytes.data(), bytes.size()); }

  // Sends the head with a Content-Length of declared and then body (which may be
  // shorter, for a request cut short).
  bool sendHead(const std::string& method, const std::string& target, std::uint64_t declared,
                const std::string& extra = "") {
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: receiver\r\n" + extra +
                       "Content-Length: " + std::to_string(declared) + "\r\n\r\n";
    return send(head);
  }

  Response readResponse() {
    Response response;
    if (!reader_) return response;
    localsend::http::Head head;
    if (reader_->readHead(head, false, 16384) != localsend::http::ReadResult::Ok) return response;
    if (reader_->bodyText(head, false, 1 << 20, response.body) != localsend::http::ReadResult::Ok) return response;
    response.status = head.status;
    response.close = head.wantsClose();
    return response;
  }

  Response request(const std::string& method, const std::string& target, const std::string& body = "",
                   const std::string& extra = "") {
    if (!sendHead(method, target, body.size(), extra)) return {};
    // A receiver that refuses a body may answer and close before taking all of it;
    // the answer is still read then.
    send(body);
    return readResponse();
  }

  // Sends no more (the receiver reads the end of its request), but still reads.
  void stopSending() { ::shutdown(static_cast<int>(socket_.handle()), SHUT_WR); }

  // The receiver ended the connection: the next read gives nothing.
  bool endedByPeer() {
    if (!channel_) return true;
    char byte;
    return channel_->read(&byte, 1) <= 0;
  }

  void close() {
    reader_.reset();
    channel_.reset();
    socket_.close();
  }

 private:
  localsend::Socket socket_;
  std::unique_ptr<localsend::TlsChannel> channel_;
  std::unique_ptr<localsend::http::Reader> reader_;
};

// Stands in for the plug-in: records every callback and, when told, answers the
// incoming request itself.
class Recorder {
 public:
  enum class Answer { none, accept, decline };

  localsend::ReceiverCallbacks callbacks(localsend::Receiver** receiver) {
    receiver_ = receiver;
    localsend::ReceiverCallbacks made;
    made.incomingRequest = [this](const localsend::IncomingRequest& request) {
      Answer answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(request);
        answer = answer_;
        changed_.notify_all();
      }
      if (answer != Answer::none) (*receiver_)->answer(request.id, answer == Answer::accept);
    };
    made.textMessage = [this](const localsend::TextMessage& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      texts.push_back(text);
      changed_.notify_all();
    };
    made.receiveOutcome = [this](const ReceiveOutcome& outcome) {
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes.push_back(outcome);
      changed_.notify_all();
    };
    made.deviceRegistered = [this](const localsend::DeviceInfo& info, const std::string& address, bool verified) {
      std::lock_guard<std::mutex> lock(mutex_);
      registered.emplace_back(info, address, verified);
      changed_.notify_all();
    };
    return made;
  }

  void setAnswer(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
  }

  // Waits until check (run under the recorder's lock) holds; false at the limit.
  bool waitUntil(const std::function<bool()>& check, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, check);
  }
  bool waitForOutcome(std::chrono::milliseconds limit = 10s) {
    return waitUntil([&] { return !outcomes.empty(); }, limit);
  }
  bool waitForRequest(std::chrono::milliseconds limit = 10s) {
    return waitUntil([&] { return !requests.empty(); }, limit);
  }

  template <typename Read>
  auto locked(Read read) {
    std::lock_guard<std::mutex> lock(mutex_);
    return read();
  }

  // Read only under locked() or after the wait that saw them.
  std::vector<localsend::IncomingRequest> requests;
  std::vector<localsend::TextMessage> texts;
  std::vector<ReceiveOutcome> outcomes;
  std::vector<std::tuple<localsend::DeviceInfo, std::string, bool>> registered;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_ = Answer::none;
  localsend::Receiver** receiver_ = nullptr;
};

struct FileSpec {
  std::string id;
  std::string name;
  std::string content;
  bool declareChecksum = true;
};

inline std::vector<localsend::FileInfo> fileInfos(const std::vector<FileSpec>& specs) {
  std::vector<localsend::FileInfo> files;
  for (const FileSpec& planned : specs) {
    localsend::FileInfo file;
    file.id = planned.id;
    file.fileName = planned.name;
    file.size = planned.content.size();
    file.fileType = "application/octet-stream";
    if (planned.declareChecksum) file.sha256 = base::asciiLower(localsend::sha256Hex(planned.content));
    files.push_back(file);
  }
  return files;
}

inline std::string prepareBody(const std::vector<FileSpec>& specs) {
  return localsend::prepareUploadBody(senderInfo(), fileInfos(specs)).dump();
}

inline std::string textBody(const std::string& text) {
  localsend::FileInfo file;
  file.id = "t";
  file.fileName = "message.txt";
  file.size = text.size();
  file.fileType = "text/plain";
  file.preview = text;
  return localsend::prepareUploadBody(senderInfo(), {file}).dump();
}

inline const std::string kApi = "/api/localsend/v2/";

// Every file below folder whose name starts with "." (a partial file left behind).
inline std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().rfind('.', 0) == 0) hidden.push_back(entry.path().string());
  }
  return hidden;
}

// The real times but two: a waiting request looks at its socket more often, and the
// rate window is long, so that a slow machine never spreads 21 requests over two
// windows. A test that watches a deadline shortens that one alone; the limits and
// lock-outs keep their real lengths, so nothing a test relies on runs out on a slow
// machine (their times are walked with explicit clocks in the tables' own tests).
inline localsend::ReceiverTimings quickTimings() {
  localsend::ReceiverTimings timings;
  timings.answerPoll = 100ms / 1ns;
  timings.rateWindow = 30s / 1ns;
  return timings;
}

class ReceiverTest : public testing::Test {
 protected:
  void SetUp() override {
    isolateNetwork();
    devices();
    start(quickTimings());
  }

  void start(const localsend::ReceiverTimings& timings, std::int32_t prefix = 8) {
    raw_ = nullptr;
    receiver.reset();
    receiver = std::make_unique<localsend::Receiver>(*devices().receiver.server, recorder.callbacks(&raw_), timings);
    raw_ = receiver.get();
    port = static_cast<std::uint16_t>(receiver->listen({loopbackNetwork(prefix)}, 53317, true));
    ASSERT_NE(port, 0);
    configure();
  }

  // Hands the receiver the fixture's PIN, folder and reserve.
  void configure() {
    localsend::DeviceInfo own = testDeviceInfo("Receiver", devices().receiver.identity.fingerprint);
    receiver->configure(own, pin, base::toWide(receiveFolder.string()), reserve);
  }

  // prepare-upload on its own connection; the answer (session id and tokens) is read.
  Response prepare(Client& client, const std::vector<FileSpec>& files, const std::string& query = "") {
    return client.request("POST", kApi + "prepare-upload" + query, prepareBody(files));
  }

  Response uploadFile(Client& client, const base::Json& accepted, const FileSpec& file) {
    std::string target = kApi + "upload?sessionId=" + accepted.get("sessionId").str() + "&fileId=" + file.id +
                         "&token=" + accepted.get("files").get(file.id).str();
    return client.request("POST", target, file.content);
  }

  testing_support::TempFolder folder;
  std::filesystem::path receiveFolder = folder.path();
  std::string pin;
  std::uint64_t reserve = 0;
  Recorder recorder;
  std::unique_ptr<localsend::Receiver> receiver;
  std::uint16_t port = 0;

 private:
  localsend::Receiver* raw_ = nullptr;
};

}  // namespace receiver_testing
