// The file type a sender declares for a file, from its extension: what the sending
// side puts in "fileType" and what the views show.
#pragma once

#include <string>
#include <string_view>

namespace localsend {

// By the extension after the last ".", ignoring ASCII case; "application/octet-stream"
// for anything not in the table.
std::string mimeType(std::string_view fileName);

}  // namespace localsend
