#include "engine/receive/memory_release.h"

#include <malloc.h>

namespace localsend {

// Trims every arena, not only the main one: free pages in the middle of a heap go
// back too.
void releaseFreedMemory() { ::malloc_trim(0); }

}  // namespace localsend
