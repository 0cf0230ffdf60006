// What the commands check of the paths a user names before anything goes over the
// network: that a path to send can be read, and that the receive folder takes files.
// Reasons are the system's own words ("Permission denied"), never a bare number.
#pragma once

#include <string>

namespace ferrolan_cli {

// Why the path cannot be sent: the system's word on looking at it or opening it, or
// "not a file or folder" (a pipe, a device). Empty when it can be sent.
std::string whyNotSendable(const std::string& path);

// Makes the folder (and its parents) when it is missing, then makes and removes a
// file in it. False with the reason when that fails or the path is not a folder.
bool folderTakesFiles(const std::string& path, std::string* reason);

}  // namespace ferrolan_cli
