#include "engine/receive/memory_release.h"

namespace localsend {

// The process heap of Windows gives large free blocks back by itself and keeps no
// arena per thread: nothing to do.
void releaseFreedMemory() {}

}  // namespace localsend
