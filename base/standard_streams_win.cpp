// The standard streams through their handles (GetStdHandle, ReadFile, WriteFile): the
// bytes pass untouched, with no text-mode translation of line feeds. A write to a pipe
// whose reader went away fails with an error; Windows raises no signal for it.
#include <windows.h>

#include <algorithm>

#include "base/standard_streams.h"

namespace base {
namespace {

// ReadFile and WriteFile count in DWORD.
DWORD streamCallLength(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

HANDLE standardHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

std::size_t readStandardInput(char* buffer, std::size_t size) {
  HANDLE input = standardHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  // A pipe whose writer closed fails with ERROR_BROKEN_PIPE: the end of input.
  if (input == nullptr || size == 0 || !::ReadFile(input, buffer, streamCallLength(size), &got, nullptr)) return 0;
  return got;
}

void writeStandardOutput(std::string_view bytes) {
  HANDLE output = standardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return;
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(output, bytes.data(), streamCallLength(bytes.size()), &wrote, nullptr) || wrote == 0) return;
    bytes.remove_prefix(wrote);
  }
}

void writeStandardError(std::string_view bytes) {
  HANDLE error = standardHandle(STD_ERROR_HANDLE);
  DWORD wrote = 0;
  if (error != nullptr) ::WriteFile(error, bytes.data(), streamCallLength(bytes.size()), &wrote, nullptr);
}

}  // namespace base
