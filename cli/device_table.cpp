/*
 * Lays devices out for output, as table rows for people or as one JSON object per device for
 * programs. The head and the rows both go through lineOf, which keeps their columns aligned.
 * NewDevices lets a caller pass the growing device list again and again and get back only what it
 * has not had yet.
 */
#include "cli/device_table.h"

#include <array>

#include "cli/device_lookup.h"
#include "cli/display_text.h"

namespace ferrolan_cli {
namespace {

constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;

Row rowOf(const localsend::Device& device) {
  const localsend::DeviceInfo& info = device.info;
  std::string fingerprint = shownName(info.fingerprint.substr(0, kFingerprintShown));
  // Added after the cut, so the mark is never cut off with the rest of the fingerprint.
  if (!device.verified) fingerprint += "?";
  return {shownName(info.alias, 40),
          device.address,
          std::to_string(info.port),
          shownName(info.protocol, 8),
          shownName(info.deviceType, 12),
          shownName(info.deviceModel, 24),
          fingerprint};
}

// Wide enough for most names, any IPv4 address and the usual types and models.
constexpr std::array<std::size_t, kColumns - 1> kWidths = {20, 15, 5, 8, 8, 12};

// The last cell is added unpadded, which is why kWidths has one entry fewer than a row.
std::string lineOf(const Row& row) {
  std::string line;
  // At least one space after a cell that is wider than its column.
  for (std::size_t column = 0; column + 1 < kColumns; ++column) line += padded(row[column], kWidths[column] + 1) + " ";
  return line + row[kColumns - 1];
}

}  // namespace

std::string deviceTableHead() {
  return lineOf({"NAME", "ADDRESS", "PORT", "PROTOCOL", "TYPE", "MODEL", "FINGERPRINT"});
}

std::string deviceTableLine(const localsend::Device& device) { return lineOf(rowOf(device)); }

std::vector<localsend::Device> NewDevices::take(const std::vector<localsend::Device>& devices) {
  std::vector<localsend::Device> fresh;
  for (const localsend::Device& device : devices) {
    // insert reports true only for a new key, so a device seen at a second address is listed
    // again, but one that merely changes its name is not.
    if (shown_.insert(device.info.fingerprint + " " + device.address).second) fresh.push_back(device);
  }
  return fresh;
}

base::Json deviceLine(const localsend::Device& device) {
  base::Json line = localsend::deviceInfoJson(device.info, true);
  line.set("event", "device");
  line.set("address", device.address);
  line.set("verified", device.verified);
  return line;
}

}  // namespace ferrolan_cli
