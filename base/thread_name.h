// A name for the calling thread as the system's tools show it (top -H, ps -L, a
// debugger, the benchmarks' per-thread figures), so that a busy helper can be told
// from the connection it serves. Called by each helper as its first step.
#pragma once

#include <string_view>

namespace base {

// Best effort: the system may cut the name (Linux keeps 15 bytes) or keep none.
void nameThisThread(std::string_view name);

}  // namespace base
