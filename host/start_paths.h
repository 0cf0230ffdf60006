// The paths given on the command line that cannot be offered for sending: missing
// ones and ones this user cannot read. main() hands over only the others and names
// these on the screen at start, so none is dropped without a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_term {

enum class PathFault { missing, unreadable };

struct RefusedPath {
  std::string path;
  PathFault fault = PathFault::missing;
};

// Nothing when the path can be read (a folder: listed and entered).
std::optional<PathFault> pathFault(const std::string& path);

// The paths that can be offered, in their order; the others go to refused.
std::vector<std::string> offerablePaths(const std::vector<std::string>& paths, std::vector<RefusedPath>* refused);

// One line for the screen in the host's language; empty when nothing was refused.
std::string refusedPathsText(const std::vector<RefusedPath>& refused, std::string_view locale);

}  // namespace ferrolan_term
