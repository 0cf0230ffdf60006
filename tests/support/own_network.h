// Test programs that bind the LocalSend ports on loopback run side by side, each test
// in a network namespace of its own: CTest passes --own-network to them where the
// machine allows it (root, Linux); elsewhere they take a CTest resource lock.
#pragma once

#include <string>

namespace testing_support {

// Moves this process into a new network namespace with its loopback up; called before
// any socket exists. False with the reason when the system refuses.
bool enterOwnNetwork(std::string* error);

}  // namespace testing_support
