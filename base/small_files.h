// Whole small files: read at once with a size bound, and written so that a crash
// leaves the old file or the new one, never a torn one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// The whole regular file when it is at most limit bytes; false when it cannot be
// read, is not a regular file (a FIFO is refused without waiting for a writer) or is
// larger.
bool readSmallFile(const std::filesystem::path& path, std::uint64_t limit, std::string* text);
// Writes path + ".new", flushes it to disk, renames it over path and flushes the
// folder. A link at either name is replaced, never written through.
bool writeReplacing(const std::filesystem::path& path, std::string_view text);

}  // namespace base
