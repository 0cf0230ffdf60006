// The name ferrolan-cli goes by when --alias is not given: an adjective and a fruit,
// the kind of name LocalSend apps give themselves ("Brave Mango"), chosen once at
// random and kept in the data folder beside the identity, so that every command and
// every run shows the same name to other devices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ferrolan_cli {

// The name a random number picks: one of 32 adjectives, a space, one of 32 fruits.
std::string aliasFor(std::uint64_t randomNumber);

// The name kept in dataFolder's "alias" file; made, written and given on first use
// (or when the file holds no usable name). When it cannot be kept, the name chosen
// now is given and warning tells why.
std::string keptAlias(const std::filesystem::path& dataFolder, std::string* warning);

}  // namespace ferrolan_cli
