// Finding other LocalSend devices: multicast announcements on every network, answers
// to the announcements of others by registering with them, a scan of the /24 around
// each own address when nobody answers a search, and the table of the devices seen
// in the last five minutes. The engine makes one once the identity and the client
// credentials exist, feeds it its own description and networks on every network
// pass, and asks it for devices and for how to reach one.
//
// Threads: the job timer, the answer worker, one listener per multicast socket, and
// one scan at a time with up to 32 workers. One mutex guards all state; it is a leaf,
// and it is never held during an HTTP request, a job or a callback (only the UDP
// sends of the announcements run under it). onChanged may run on any of these
// threads and on the callers of onRegistered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/discovery/announcement_limits.h"
#include "engine/discovery/device_table.h"
#include "engine/http/socket.h"
#include "engine/send/cancel_group.h"
#include "engine/send/http_client.h"

namespace localsend {

class TlsCredentials;

// Where announcers are answered and scanned hosts are asked.
inline constexpr std::string_view kRegisterPath = "/api/localsend/v2/register";

class Discovery {
 public:
  // clientCredentials are used for every registration and must outlive the
  // discovery. Starts the job timer and the answer worker; throws the system error
  // when a thread cannot start.
  Discovery(const TlsCredentials& clientCredentials, std::function<void()> onChanged);
  // Stops, joins every thread and closes the multicast sockets.
  ~Discovery();
  Discovery(const Discovery&) = delete;
  Discovery& operator=(const Discovery&) = delete;

  // The own description, used in announcements, registrations and scans, and to
  // recognise this device's own announcements.
  void setOwnInfo(const DeviceInfo& info);
  // The engine's networks in its order; the multicast sockets are opened anew only
  // when the networks themselves changed, not their receiving flags.
  void setNetworks(const std::vector<Network>& networks);

  // Announces at once and after 100 ms, 500 ms and 2 s; scans after a second when
  // no device turned up.
  void search();
  // Announces on the receiving networks after 100 ms, 500 ms and 2 s.
  void announceReceiving();
  // While a scan runs or until 4 s after the last search.
  bool isSearching() const;

  // The live devices by first sighting, then alias.
  std::vector<Device> devices() const;
  std::optional<Device> find(std::string_view fingerprint) const;
  // How to reach the device through a current network; none when it is on none.
  std::optional<Target> targetFor(const Device& device) const;
  // A device registered with this device's server (verified when its client
  // certificate showed the fingerprint it claimed).
  void onRegistered(const DeviceInfo& info, const std::string& address, bool verified);

  // No job runs and no answer goes out afterwards; requests in flight end at once.
  void stop();

 private:
  struct MulticastSocket {
    Network network;
    Socket socket;
    bool listening = false;
    std::atomic<bool> running{true};
    std::thread listener;
  };
  using SocketList = std::vector<std::unique_ptr<MulticastSocket>>;

  // The announcer as this device saw it, with the network it came through.
  struct AnswerRequest {
    Device announcer;
  };
  // How to reach device through the local network of that address and index.
  static Target targetOf(const Device& device, std::uint32_t localAddress, std::int32_t ifIndex);

  // Table and jobs (discovery.cpp, discovery_jobs.cpp).
  void remember(Device device);
  void recheck();
  // Under the mutex: the changed flag and the recheck to schedule of a table update.
  bool settleTableLocked(SteadyNanos now, SteadyNanos* next);
  void afterTableChange(bool changed, SteadyNanos next);
  void tellChanged();
  void schedule(SteadyNanos due, std::function<void()> job);
  void runJobs();
  // The network of ours whose subnet holds ip: the first such, or the one with the
  // preferred interface index when several do.
  const Network* networkForLocked(std::uint32_t ip, std::optional<std::int32_t> preferredIndex) const;
  bool isSearchingLocked(SteadyNanos now) const;

  // Multicast (announcements.cpp, multicast_sockets.cpp).
  SocketList openMulticastSockets(const std::vector<Network>& networks);
  void closeMulticastSockets();
  void listen(MulticastSocket* socket);
  void sendAnnouncement(bool onlyReceiving, bool announce, std::uint32_t onlyLocalAddress);
  void scheduleAnnouncements(SteadyNanos from, bool onlyReceiving);
  void onAnnouncement(MulticastSocket* socket, std::string_view text, std::uint32_t source);
  void runAnswers();
  void answerAnnouncer(const AnswerRequest& request);

  // Scan (subnet_scan.cpp).
  void maybeStartScan();
  void scan();

  const TlsCredentials& credentials_;
  const std::function<void()> onChanged_;

  mutable std::mutex mutex_;
  DeviceInfo ownInfo_;
  std::vector<Network> networks_;
  SocketList sockets_;
  DeviceTable table_;

  SteadyNanos searchStart_ = 0;
  SteadyNanos searchEnd_ = 0;
  bool foundSinceSearch_ = false;
  SteadyNanos lastScanStart_ = 0;
  std::atomic<bool> scanning_{false};  // also cleared by the scan thread without the mutex
  bool stopping_ = false;

  std::multimap<SteadyNanos, std::function<void()>> jobs_;
  std::condition_variable jobsChanged_;
  std::thread jobTimer_;

  AnnouncementRate announcementRate_;
  TextLimit answerSpacing_{kAnswerSpacing};
  std::deque<AnswerRequest> answers_;
  std::condition_variable answersWaiting_;
  std::thread answerWorker_;

  // Touched only by maybeStartScan (on the job timer) and the destructor.
  std::thread scanThread_;
  CancelGroup scanGroup_;
  CancelGroup answerGroup_;
};

}  // namespace localsend
