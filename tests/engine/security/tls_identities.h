// Two device identities (a "server" and a "client" device) with their credentials
// for both offers of versions, made once per test program in a key store of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "tests/support/temp_folder.h"

namespace security_testing {

// The two without a suffix are asked for with acquireCredentials' default versions, the two ending
// in 12 with TLS 1.2 alone. The member names give the side the credentials act on, so the "client"
// device has server credentials too.
struct Device {
  localsend::Identity identity;
  std::unique_ptr<localsend::TlsCredentials> server;
  std::unique_ptr<localsend::TlsCredentials> server12;
  std::unique_ptr<localsend::TlsCredentials> client;
  std::unique_ptr<localsend::TlsCredentials> client12;
};

struct Devices {
  // Holds both identities and the key store, so it has to live as long as the two devices.
  testing_support::TempFolder root;
  Device server;
  Device client;
  std::string keyFolder;
};

// Throws when the identity or one of the four credentials is missing, so tests can dereference the
// pointers without checking them.
inline Device makeDevice(const std::filesystem::path& data) {
  using localsend::TlsVersions;
  Device device;
  std::string error;
  auto identity = localsend::loadOrCreateIdentity(data, &error);
  if (!identity) throw std::runtime_error("no identity: " + error);
  device.identity = *identity;
  device.server = localsend::acquireCredentials(device.identity, false, &error);
  device.server12 = localsend::acquireCredentials(device.identity, false, &error, TlsVersions::tls12Only);
  device.client = localsend::acquireCredentials(device.identity, true, &error);
  device.client12 = localsend::acquireCredentials(device.identity, true, &error, TlsVersions::tls12Only);
  if (!device.server || !device.server12 || !device.client || !device.client12)
    throw std::runtime_error("no credentials: " + error);
  return device;
}

inline Devices& devices() {
  // Built on the first call and not deleted, so the folder and the credentials stay usable until
  // the process ends.
  static Devices* made = [] {
    auto* all = new Devices;
    ::setenv("XDG_DATA_HOME", (all->root / "share").c_str(), 1);
    all->keyFolder = (all->root / "share" / "rendalo" / "keys").string();
    // Comes after XDG_DATA_HOME is set, because the keys are stored below that folder.
    all->server = makeDevice(all->root / "server");
    all->client = makeDevice(all->root / "client");
    return all;
  }();
  return *made;
}

}  // namespace security_testing
