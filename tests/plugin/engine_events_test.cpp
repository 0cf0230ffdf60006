// The notifications that the ends of receives raise, on the plug-in object: what a
// device nearby causes without the person taking anything is told within the limit, an
// end of a request that was never shown is not told at all, and what the person took
// is always told. What the plug-in writes to the launcher is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "plugin/localsend_plugin.h"
#include "tests/support/standard_stream_capture.h"

namespace localsend {
namespace {

struct EventsPlugin : LocalSendPlugin {
  using LocalSendPlugin::locale;
};

ReceiveOutcome ended(ReceiveOutcome::Kind kind, const std::string& address, std::uint64_t id = 0) {
  ReceiveOutcome outcome;
  outcome.kind = kind;
  outcome.sender.alias = "Phone";
  outcome.folder = u"/srv/inbox";
  outcome.address = address;
  outcome.id = id;
  return outcome;
}

TEST(EngineEvents, EndsADeviceCausesAreToldWithinTheLimitAndWhatWasTakenAlways) {
  using Kind = ReceiveOutcome::Kind;
  ReceiveOutcome saved = ended(Kind::done, "10.0.0.1", 9);
  saved.files = {u"/srv/inbox/a.txt"};
  saved.bytes = 5;
  ReceiveOutcome cutShort = ended(Kind::cancelledThere, "10.0.0.1", 10);
  cutShort.bytes = 4096;
  struct Case {
    const char* name;
    ReceiveOutcome outcome;
    bool told;
  };
  const std::vector<Case> cases = {
      {"a request never shown, given up", ended(Kind::cancelledThere, "10.0.0.1", 7), false},
      {"a request never shown, unanswered", ended(Kind::unanswered, "10.0.0.1", 8), false},
      {"no space, first from B", ended(Kind::noSpace, "10.0.0.2"), true},
      {"no space, second from B", ended(Kind::noSpace, "10.0.0.2"), true},
      {"no space, third from B", ended(Kind::noSpace, "10.0.0.2"), false},
      {"no folder from C", ended(Kind::noFolder, "10.0.0.3"), true},
      {"no folder from D", ended(Kind::noFolder, "10.0.0.4"), true},
      {"no folder from E: five in all", ended(Kind::noFolder, "10.0.0.5"), true},
      {"no space from F: a sixth in the minute", ended(Kind::noSpace, "10.0.0.6"), false},
      {"files saved", saved, true},
      {"cancelled there after bytes came", cutShort, true},
  };
  ::setenv("FERROLAN_INTERFACES", "", 1);
  EventsPlugin plugin;
  plugin.locale = "en";
  for (const Case& c : cases) {
    testing_support::StandardStreamCapture output(testing_support::StandardStream::output);
    plugin.onReceiveOutcome(c.outcome);
    const std::string written = output.finish();
    EXPECT_NE(written.find("rendalo/refresh"), std::string::npos) << c.name;
    EXPECT_EQ(written.find("rendalo/notify") != std::string::npos, c.told) << c.name << "\n" << written;
  }
}

}  // namespace
}  // namespace localsend
