#include "updater/time_scale.h"

#include <cstdlib>
#include <string>

namespace ostrival {

double testTimeScale() {
  static const double factor = [] {
    const char* text = std::getenv("OSTRIVAL_TEST_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // A scale can only shorten waits: a released updater never waits longer than written.
    if (end == text || *end != '\0' || !(value > 0.0) || value > 1.0) return 1.0;
    return value;
  }();
  return factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds real) {
  auto shortened = static_cast<long long>(static_cast<double>(real.count()) * testTimeScale());
  return std::chrono::milliseconds(shortened < 1 ? 1 : shortened);
}

}  // namespace ostrival
