// The options of "ferrolan-cli send" and how they are read from the command line:
// the device (an IPv4 address with an optional port, or a device's name or
// fingerprint prefix to search for), then the paths, or --text; --fingerprint chooses
// among the devices of one name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "cli/commands.h"
#include "engine/send/send_job.h"

namespace ferrolan_cli {

struct SendOptions {
  std::string host;  // the address, when the device was given as one
  int port = 53317;
  std::string deviceName;  // otherwise: a name or fingerprint prefix to search for
  // With a name: the start of the chosen device's fingerprint, also when the name was
  // remembered with another one.
  std::string fingerprint;
  std::string pin;
  std::string alias;           // empty: the name kept in the data folder
  bool json = false;           // JSON lines even on a terminal
  bool skipMissing = false;    // send what can be sent when some paths cannot
  bool textFromInput = false;  // --text -: the text is read from standard input
  localsend::Outgoing outgoing;
};

// The most a text carries: receivers keep at most this many bytes of it.
inline constexpr std::size_t kLongestText = 65536;

// False with a reason for an unknown option, a missing or bad value, no device, or
// neither (or both) paths and a text, or --fingerprint with an address or too short.
bool parseSendOptions(const Arguments& arguments, SendOptions* options, std::string* error);

// The text of "--text -": what read gives (pieces of standard input, 0 at its end)
// up to kLongestText bytes, without one final line end. False with the sentence to
// print when it is empty or longer.
bool readSendText(const std::function<std::size_t(char*, std::size_t)>& read, std::string* text, std::string* error);

}  // namespace ferrolan_cli
