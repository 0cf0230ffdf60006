// What "ferrolan-cli discover" prints for a person at a terminal: the devices found
// as a table with aligned columns, and the fingerprint prefix that "send" takes. A
// pure function of the device records, so a table test can feed any of them.
#pragma once

#include <string>
#include <vector>

#include "engine/discovery/device_table.h"

namespace ferrolan_cli {

// A head line and one line per device: name, address, port, protocol, type, model
// and the first 8 characters of the fingerprint ("?" after an unproven one).
std::vector<std::string> deviceTableLines(const std::vector<localsend::Device>& devices);

// {"event":"device", the device's description, "address", "verified"}: the line a
// script reads.
base::Json deviceLine(const localsend::Device& device);

}  // namespace ferrolan_cli
