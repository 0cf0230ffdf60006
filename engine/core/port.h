// The LocalSend port: where devices listen for HTTPS (a receiver moves up from it
// when it is taken) and where announcements are multicast, and the port a device
// description names when it names none.
#pragma once

#include <cstdint>

namespace localsend {

inline constexpr std::uint16_t kDefaultPort = 53317;

}  // namespace localsend
