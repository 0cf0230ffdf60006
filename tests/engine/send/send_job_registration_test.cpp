// Learning a device by registering with it at an address: the proven fingerprint over
// HTTPS, plain HTTP for a device that serves no TLS (and a send over it), and a
// description that names another certificate.
#include "engine/send/device_registration.h"

#include <gtest/gtest.h>

#include "tests/engine/send/send_job_harness.h"

namespace send_testing {
namespace {

using Reply = ScriptedReceiver::Reply;
using Seen = ScriptedReceiver::Seen;

std::string describing(const std::string& fingerprint) {
  localsend::DeviceInfo info;
  info.alias = "Desk";
  info.version = "2.2";
  info.deviceType = "desktop";
  info.fingerprint = fingerprint;
  return localsend::deviceInfoJson(info, false).dump();
}

// What one registerWith call leaves behind. The error and mismatch flag come back through
// pointers, and mismatch starts false so that a test sees true just where the call set it.
struct Registration {
  std::optional<localsend::RegisteredDevice> device;
  std::string error;
  bool mismatch = false;
};

// Gives registerWith an address and a port but no scheme, so whether HTTPS or plain HTTP is used
// shows only in the returned target.
Registration registerAt(std::uint16_t port) {
  Registration made;
  made.device = localsend::registerWith(devices().sender.client.get(), "127.0.0.1", port,
                                        receiver_testing::senderInfo(), nullptr, &made.error, &made.mismatch);
  return made;
}

TEST(DeviceRegistration, HttpsGivesTheProvenFingerprint) {
  const std::string own = devices().receiver.identity.fingerprint;
  // The description carries the fingerprint in lower case, while the target must end up with the
  // identity's own spelling, so letter case alone may not count as a mismatch.
  ScriptedReceiver peer([&](const Seen&) { return Reply{200, describing(base::asciiLower(own))}; });
  Registration made = registerAt(peer.port());
  ASSERT_TRUE(made.device) << made.error;
  EXPECT_EQ(made.device->info.alias, "Desk");
  EXPECT_TRUE(made.device->target.https);
  EXPECT_EQ(made.device->target.fingerprint, own);
  EXPECT_EQ(made.device->target.port, peer.port());
  auto seen = peer.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/localsend/v2/register");
  EXPECT_EQ(base::Json::parse(seen[0].body)->get("fingerprint").str(), devices().sender.identity.fingerprint);
}

TEST(DeviceRegistration, DescriptionNamingAnotherCertificateIsRefused) {
  // The peer still proves the receiver's certificate but describes itself with the sender's
  // fingerprint. The answer is a well-formed 200, so comparing the two fingerprints is the one
  // ground for refusal.
  ScriptedReceiver peer([&](const Seen&) { return Reply{200, describing(devices().sender.identity.fingerprint)}; });
  Registration made = registerAt(peer.port());
  EXPECT_FALSE(made.device);
  EXPECT_TRUE(made.mismatch);
  EXPECT_EQ(made.error, "certificate is not the device's");
}

TEST(DeviceRegistration, DeviceWithoutTlsIsRegisteredAndSentToOverPlainHttp) {
  ScriptedReceiver peer(
      [&](const Seen& seen) {
        // Without TLS no certificate backs the described fingerprint, so a made-up one is enough
        // here. Other requests get the 204 below, which for a text means it was delivered.
        if (seen.target.find("register") != std::string::npos) return Reply{200, describing("PLAIN-1")};
        return Reply{204, ""};
      },
      false);
  Registration made = registerAt(peer.port());
  ASSERT_TRUE(made.device) << made.error;
  EXPECT_FALSE(made.device->target.https);
  EXPECT_EQ(made.device->info.protocol, "http");

  localsend::Outgoing text;
  text.kind = localsend::Outgoing::Kind::text;
  text.text = "over plain http";
  EndRecorder ends;
  // The registered target goes in unchanged, so its https = false is what makes the job speak
  // plain HTTP. The alias passed beside it comes back as the outcome's device.
  localsend::SendJob job(senderCredentials(), made.device->target, made.device->info.alias,
                         receiver_testing::senderInfo(), text, ends.callback());
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::textDelivered) << outcome->error;
  EXPECT_EQ(outcome->device, "Desk");
}

TEST(DeviceRegistration, RefusalsAndSilenceGiveNoDevice) {
  ScriptedReceiver refusing([&](const Seen&) { return Reply{403, ""}; });
  Registration refused = registerAt(refusing.port());
  EXPECT_FALSE(refused.device);
  EXPECT_EQ(refused.error, "register answered 403");
  // Valid JSON with status 200 is not enough: an empty alias counts as no description.
  ScriptedReceiver odd([&](const Seen&) { return Reply{200, R"({"alias":""})"}; });
  Registration undescribed = registerAt(odd.port());
  EXPECT_FALSE(undescribed.device);
  EXPECT_EQ(undescribed.error, "the device did not describe itself");
  // The flag stays false because the answer named no fingerprint that could disagree with the
  // certificate.
  EXPECT_FALSE(undescribed.mismatch);
}

}  // namespace
}  // namespace send_testing
