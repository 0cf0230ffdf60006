// The process's standard streams as the plug-in link and the log use them.
// Standard output carries the JSON-RPC stream; standard error carries diagnostics and
// log lines. A closed reader never kills the process (SIGPIPE is ignored at start).
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// One read of at most size bytes; 0 at the end of input or on an error.
std::size_t readStandardInput(char* buffer, std::size_t size);
// Writes every byte, retrying short writes; stops silently on a failure.
void writeStandardOutput(std::string_view bytes);
// One write call, result ignored.
void writeStandardError(std::string_view bytes);

}  // namespace base
