// A persisted key of the test's own in the system's key store, made before each test and
// deleted afterwards whatever the test did.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/security/certificate.h"
#include "engine/security/identity.h"
#include "engine/security/key_store.h"
#include "engine/security/random.h"

namespace localsend {

class StoredKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto opened = KeyStore::open(&error);
    ASSERT_TRUE(opened) << error;
    store.emplace(*opened);
    ASSERT_TRUE(createStoredKey(*store, name, &error)) << error;
  }
  void TearDown() override {
    if (store) store->remove(name);
  }

  std::optional<KeyStore> store;
  const std::string name = std::string(kKeyNamePrefix) + "Test." + newGuidText();
};

}  // namespace localsend
