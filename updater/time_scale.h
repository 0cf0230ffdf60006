// Every wait of the updater goes through scaled() so tests can shorten them all at once.
// Test-only: OSTRIVAL_TEST_TIME_SCALE=<factor in (0,1]> multiplies every wait; unset = real times.
#pragma once

#include <chrono>

namespace ostrival {

// The factor from OSTRIVAL_TEST_TIME_SCALE, or 1 when it is unset or not a number in (0, 1].
double testTimeScale();

// The real duration times the test scale, at least 1 ms.
std::chrono::milliseconds scaled(std::chrono::milliseconds real);

}  // namespace ostrival
