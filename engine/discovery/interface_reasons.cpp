// Why an interface is left out of the usable ones: the rule of isUsable, told apart
// by its parts, so that a program with no usable network can say which part failed.
#include "engine/core/network.h"
#include "engine/discovery/interfaces.h"

namespace localsend {

LeftOutBecause leftOutBecause(const NetworkInterface& nic, bool namesGiven) {
  if (isUsable(nic)) return LeftOutBecause::usable;
  if (onLoopback(nic)) return LeftOutBecause::loopback;
  if (withoutGivenAddress(nic)) return LeftOutBecause::linkLocal;
  // The address qualifies, so the interface is neither hardware nor wireless.
  return namesGiven ? LeftOutBecause::notNamed : LeftOutBecause::noHardware;
}

}  // namespace localsend
