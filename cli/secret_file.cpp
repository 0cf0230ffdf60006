#include "cli/secret_file.h"

#include <cstdint>

#include "base/small_files.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// A PIN file holds one short line; anything much larger is not one.
constexpr std::uint64_t kMostSecretFileBytes = 4096;

}  // namespace

std::optional<std::string> readSecretLine(const std::string& path, const std::string& option, std::string* error) {
  std::string reason;
  // Checked before reading, so a secret others could see is never used.
  if (!privateToOwner(path, &reason)) {
    *error = option + " " + path + ": " + reason;
    return std::nullopt;
  }
  std::string text;
  if (!base::readSmallFile(path, kMostSecretFileBytes, &text)) {
    *error = option + " " + path + " cannot be read (a regular file of at most 4096 bytes)";
    return std::nullopt;
  }
  const std::string line = base::trimSpace(text.substr(0, text.find('\n')));
  if (line.empty()) {
    *error = option + " " + path + " holds no PIN on its first line";
    return std::nullopt;
  }
  return line;
}

}  // namespace ferrolan_cli
