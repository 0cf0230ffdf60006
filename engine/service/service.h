// One running LocalSend engine on this machine: the receiver, the discovery beside it
// and the watch on the machine's interfaces, kept in step with the networks by
// rounds (a receiver tick every second, a network pass at least every 5 seconds and
// at once after an interface change). The plug-in, ferrolan-cli receive and the
// searches of ferrolan-cli all drive the engine through it; where they differ, the
// options name the choice each makes.
//
// Threads: the owner's loop calls planRound/runRound and networkPass, one call at a
// time (or startRounds gives the rounds a thread of their own); the watch calls
// interfacesChanged from its thread; the receiver's and the discovery's threads call
// the callbacks. The service adds no lock of its own: its round state belongs to
// the one thread that runs the rounds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/core/port.h"
#include "engine/receive/receiver.h"
#include "engine/service/round_schedule.h"

namespace localsend {

class Discovery;
class InterfaceChanges;
struct DeviceCredentials;

// What a network pass works with, taken afresh for each pass.
struct PassInput {
  std::vector<Network> networks;  // the engine's networks in their order
  std::string alias;              // the name this device shows
  std::string pin;
  std::u16string folder;
  std::uint64_t reserve = kDefaultReserve;
  bool sending = false;  // a send of the owner runs: the port stays where it is
};

// What a network pass did.
struct PassResult {
  std::vector<Network> networks;           // as the pass took them
  std::vector<Network> discoveryNetworks;  // as the discovery got them
  int port = 0;                            // 0: listening nowhere
  std::vector<std::string> addresses;      // listened on, in the receiver's order
  DeviceInfo ownInfo;                      // this device with that port
  bool listeningChanged = false;           // the port or the set of addresses moved
};

struct ServiceOptions {
  // The port the receiver takes first and moves back to while nothing goes on.
  int preferredPort = kDefaultPort;
  // Where the receiver listens: on the networks marked receiving, or on every network
  // given (a search that holds a port for registrations only).
  enum class ListenOn { receivingNetworks, everyNetwork };
  ListenOn listenOn = ListenOn::receivingNetworks;
  // Which networks the discovery gets: every network of the pass, or only the usable
  // ones (a loopback or unnamed interface named by hand never carries discovery).
  enum class DiscoveryNetworks { all, usableOnly };
  DiscoveryNetworks discoveryNetworks = DiscoveryNetworks::all;
  // When the receiver is told this device, the PIN, the folder and the reserve: on
  // every pass (they may change between passes) or only when the listening changed.
  enum class Configure { everyPass, onListeningChange };
  Configure configure = Configure::everyPass;
  // Also tell the receiver before its first listen, so that no connection finds it
  // unconfigured.
  bool configureBeforeListening = false;
  // Announce on the receiving networks when the listening changed and a port is held
  // (a search announces through its own search instead).
  bool announceReceiving = true;
  // A receiver that takes no texts answers each with 403 "Rejected".
  bool takesTexts = true;
  // The first tick and pass fall due in the first round unless scheduleRounds says
  // otherwise.
  RoundTimings rounds;
  ReceiverTimings receiverTimings;

  // The input of each network pass (called on the thread that runs the pass).
  std::function<PassInput()> passInput;
  // After a pass whose listening changed, before its announcement.
  std::function<void(const PassResult&)> listeningChanged;
  // At the end of every pass.
  std::function<void(const PassResult&)> passDone;
  // From the watch's thread, once per batch of interface changes.
  std::function<void()> interfacesChanged;
  // The discovery's devices changed (on its threads).
  std::function<void()> devicesChanged;
};

class Service {
 public:
  // credentials must outlive the service. Makes the discovery and the receiver (with
  // callbacks; a registered device is handed on to the discovery after the owner's
  // callback has seen it); nothing listens before the first network pass.
  Service(const DeviceCredentials& credentials, ReceiverCallbacks callbacks, ServiceOptions options);
  // Stops the rounds and the watch, then frees the receiver and the discovery, in that
  // order. Callers that want the receiver's connections ended sooner stop it first.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  Receiver& receiver() { return *receiver_; }
  Discovery& discovery() { return *discovery_; }
  const std::string& fingerprint() const { return fingerprint_; }

  // Starts the interface watch; false with error set when the system gives none (the
  // passes then still run on their interval).
  bool watchInterfaces(std::string* error);
  void stopWatching();

  // When the first tick and the first pass of the rounds from now on fall due (an
  // owner that made its first pass itself starts them one interval later).
  void scheduleRounds(SteadyNanos firstTick, SteadyNanos firstPass) {
    schedule_ = RoundSchedule(options_.rounds, firstTick, firstPass);
  }
  // What the round at now does; networkChanged asks for a pass at once.
  RoundPlan planRound(SteadyNanos now, bool networkChanged) { return schedule_.plan(now, networkChanged); }
  // Runs a planned round: the receiver's tick, then the network pass.
  void runRound(const RoundPlan& plan);
  // Lists the networks through passInput, listens, tells the receiver and the
  // discovery, and announces when the listening changed.
  PassResult networkPass();

  // For owners without a loop of their own: a thread runs a round about every
  // second (each a guarded step) until the service stops.
  void startRounds();
  // Ends that thread and waits for it; idempotent.
  void stopRounds();

 private:
  void roundLoop();

  const ServiceOptions options_;
  const std::string fingerprint_;
  std::unique_ptr<Discovery> discovery_;
  std::unique_ptr<Receiver> receiver_;  // its callbacks feed the discovery
  std::unique_ptr<InterfaceChanges> watch_;
  RoundSchedule schedule_;
  bool configured_ = false;  // only the pass's thread touches it

  // The rounds' own thread, when started.
  std::mutex roundsMutex_;  // guards stopRounds_
  std::condition_variable roundsWake_;
  bool stopRounds_ = false;
  std::thread rounds_;
};

}  // namespace localsend
