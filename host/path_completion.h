// What the picker's path line offers from a folder: the entries a typed beginning of
// a name selects, and Tab's completion of it, as a shell completes a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/folder_listing.h"

namespace ferrolan_term {

// The name begins with typed; a hidden name (".profile") only when typed begins with
// "." too, so a folder's hidden entries stay out of the way until asked for.
bool entryShown(std::string_view typed, std::string_view name);

// typed completed to the longest beginning that every shown entry shares; one entry
// alone gives its whole name, with "/" after a folder's. typed itself when no entry
// is shown.
std::string completedName(std::string_view typed, const std::vector<FolderEntry>& entries);

}  // namespace ferrolan_term
