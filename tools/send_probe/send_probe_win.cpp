// send_probe: one real send from Windows (run under Wine on Linux) through the engine's
// SendJob, its file collection and upload source, to a receiver on loopback.
//   send_probe HOST PORT FINGERPRINT PATH...     sends the files and folders
//   send_probe HOST PORT FINGERPRINT --text TEXT sends the text
// The device identity is a throw-away key and certificate (ProbeCredentials), since a
// persisted key cannot always be had where the probe runs. It prints "own FP", then one
// line "outcome KIND files N bytes B sent S" (and "error TEXT" when the outcome has one);
// the exit code is 0 only for a send that went through whole, 2 for bad use.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/receive/own_device.h"
#include "engine/send/send_job.h"
#include "base/program_arguments.h"
#include "base/text.h"
#include "tools/tls_probe/probe_credentials_win.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "usage: send_probe HOST PORT FINGERPRINT PATH...\n"
               "       send_probe HOST PORT FINGERPRINT --text TEXT\n");
  return 2;
}

bool fullSuccess(const localsend::SendOutcome& outcome) {
  using Kind = localsend::SendOutcome::Kind;
  return outcome.kind == (outcome.text ? Kind::textDelivered : Kind::sent) && outcome.skipped.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = base::programArguments(argc, argv);
  if (arguments.size() < 4) return usage();
  localsend::Target target;
  target.host = arguments[0];
  target.port = std::atoi(arguments[1].c_str());
  target.fingerprint = arguments[2];
  localsend::Outgoing outgoing;
  if (arguments[3] == "--text") {
    if (arguments.size() != 5) return usage();
    outgoing.kind = localsend::Outgoing::Kind::text;
    outgoing.text = arguments[4];
  } else {
    for (std::size_t i = 3; i < arguments.size(); ++i) outgoing.paths.push_back(base::toWide(arguments[i]));
  }

  std::string error;
  std::shared_ptr<tls_probe::ProbeCredentials> probe = tls_probe::ProbeCredentials::make(true, &error);
  if (!probe) {
    say("error " + error);
    return 1;
  }
  say("own " + probe->fingerprint());
  // The job holds the credentials through the probe, which owns them and their key.
  std::shared_ptr<const localsend::TlsCredentials> credentials(probe, &probe->credentials());
  const localsend::DeviceInfo own = localsend::ownDeviceInfo("Wine Probe", probe->fingerprint(), 0);

  std::promise<localsend::SendOutcome> ended;
  std::future<localsend::SendOutcome> outcome = ended.get_future();
  localsend::SendJob job(credentials, target, "Receiver", own, outgoing,
                         [&ended](const localsend::SendOutcome& result) { ended.set_value(result); });
  const localsend::SendOutcome result = outcome.get();
  say("outcome " + std::string(localsend::sendOutcomeKindName(result.kind)) + " files " + std::to_string(result.files) +
      " bytes " + std::to_string(result.bytes) + " sent " + std::to_string(result.sentBytes));
  if (!result.error.empty()) say("error " + result.error);
  for (const localsend::SkippedItem& item : result.skipped)
    say("skipped " + base::toUtf8(item.path) + ": " + item.reason);
  return fullSuccess(result) ? 0 : 1;
}
