// What "ferrolan-cli discover" prints for a person at a terminal: the devices found
// as a table that grows as they appear, and the fingerprint prefix that "send" takes. A
// pure function of the device records, so a table test can feed any of them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/discovery/device_table.h"

namespace ferrolan_cli {

// The table as it grows on a terminal: the head line, then one line per device as it
// appears (name, address, port, protocol, type, model and the first 8 characters of
// the fingerprint, "?" after an unproven one). The columns have fixed widths, since
// a line once printed stays; a longer value moves only the rest of its own line.
std::string deviceTableHead();
std::string deviceTableLine(const localsend::Device& device);

// The devices not given to this before (by fingerprint and address), in their order:
// the lines a growing table adds.
class NewDevices {
 public:
  std::vector<localsend::Device> take(const std::vector<localsend::Device>& devices);

 private:
  std::set<std::string> shown_;
};

// {"event":"device", the device's description, "address", "verified"}: the line a
// script reads.
base::Json deviceLine(const localsend::Device& device);

}  // namespace ferrolan_cli
