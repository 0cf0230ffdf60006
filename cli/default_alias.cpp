/*
 * Picks a two-word name at random and keeps it in a one-line file. A later call returns the stored
 * line, trimmed, as long as checkAlias accepts it; a missing, empty or rejected line leads to a
 * new name. Failing to store the name only sets the warning, so the caller gets a name on every
 * path.
 */
#include "cli/default_alias.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "cli/receive_options.h"
#include "engine/security/random.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

constexpr std::array<const char*, 32> kAdjectives = {
    "Bold",    "Brave",  "Bright", "Calm",  "Cheerful", "Clever", "Cosy",  "Curious", "Eager", "Fancy",  "Friendly",
    "Gentle",  "Happy",  "Humble", "Jolly", "Kind",     "Lively", "Lucky", "Mellow",  "Merry", "Nimble", "Noble",
    "Patient", "Polite", "Proud",  "Quick", "Quiet",    "Smart",  "Sunny", "Swift",   "Tidy",  "Witty"};
constexpr std::array<const char*, 32> kFruits = {
    "Apple",     "Apricot", "Avocado",     "Banana",   "Blueberry", "Cherry",     "Coconut",   "Cranberry",
    "Date",      "Fig",     "Gooseberry",  "Grape",    "Guava",     "Kiwi",       "Lemon",     "Lime",
    "Lychee",    "Mango",   "Melon",       "Mulberry", "Orange",    "Papaya",     "Peach",     "Pear",
    "Pineapple", "Plum",    "Pomegranate", "Quince",   "Raspberry", "Strawberry", "Tangerine", "Watermelon"};

constexpr const char* kAliasFile = "alias";

std::uint64_t randomNumber() {
  const std::string bytes = localsend::randomBytes(sizeof(std::uint64_t));
  std::uint64_t number = 0;
  std::memcpy(&number, bytes.data(), sizeof number);
  return number;
}

}  // namespace

std::string aliasFor(std::uint64_t randomNumber) {
  // The remainder picks the adjective and the quotient the fruit, so the two choices are
  // independent and give 1024 names. For 37, 37 % 32 = 5 is "Clever" and 37 / 32 = 1 is "Apricot".
  return std::string(kAdjectives[randomNumber % kAdjectives.size()]) + " " +
         kFruits[(randomNumber / kAdjectives.size()) % kFruits.size()];
}

std::string keptAlias(const std::filesystem::path& dataFolder, std::string* warning) {
  if (dataFolder.empty()) {
    *warning = "no data folder to keep the name in";
    return aliasFor(randomNumber());
  }
  const std::filesystem::path file = dataFolder / kAliasFile;
  {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::string ignored;
    if (in && std::getline(in, line) && checkAlias(base::trimSpace(line), &ignored)) return base::trimSpace(line);
  }
  const std::string alias = aliasFor(randomNumber());
  // Written whole under another name and then moved, so a reader never sees half a name.
  std::error_code failure;
  // A failure here shows up as a failed write below; the rename then sets the same error code
  // afresh.
  std::filesystem::create_directories(dataFolder, failure);
  const std::filesystem::path written = dataFolder / (std::string(kAliasFile) + ".new");
  {
    // Binary: the same bytes (a name and a line feed) on every system.
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << alias << '\n';
    // Flushing before the rename brings out a write error while the old file is still untouched.
    if (!out.flush()) {
      *warning = "could not write " + written.string() + ": " + std::generic_category().message(errno);
      return alias;
    }
  }
  // Both paths are in the same folder, so this is a move within one directory, and it replaces an
  // alias file whose name was rejected above.
  std::filesystem::rename(written, file, failure);
  if (failure) *warning = "could not keep the name in " + file.string() + ": " + failure.message();
  return alias;
}

}  // namespace ferrolan_cli
