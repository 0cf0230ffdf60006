/*
 * Turns device records into text for people and JSON for scripts. The table is built in two
 * passes, first all the cells and then the lines, because a column's width is known only once
 * every row has been measured.
 */
#include "cli/device_table.h"

#include <algorithm>
#include <array>

#include "cli/device_lookup.h"
#include "cli/display_text.h"

namespace ferrolan_cli {
namespace {

constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;

Row rowOf(const localsend::Device& device) {
  const localsend::DeviceInfo& info = device.info;
  // Cutting comes first, so the "?" is added after at most 8 characters and is never cut off
  // itself.
  std::string fingerprint = shownName(info.fingerprint.substr(0, kFingerprintShown));
  if (!device.verified) fingerprint += "?";
  return {shownName(info.alias, 40),
          device.address,
          std::to_string(info.port),
          shownName(info.protocol, 8),
          shownName(info.deviceType, 12),
          shownName(info.deviceModel, 24),
          fingerprint};
}

}  // namespace

std::vector<std::string> deviceTableLines(const std::vector<localsend::Device>& devices) {
  std::vector<Row> rows = {{"NAME", "ADDRESS", "PORT", "PROTOCOL", "TYPE", "MODEL", "FINGERPRINT"}};
  for (const localsend::Device& device : devices) rows.push_back(rowOf(device));
  std::array<std::size_t, kColumns> widths{};
  // The widths include the head line: with port 53317 the PORT column is 5 wide, and padding makes
  // it 7.
  for (const Row& row : rows)
    for (std::size_t column = 0; column < kColumns; ++column)
      widths[column] = std::max(widths[column], displayWidth(row[column]));
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t column = 0; column + 1 < kColumns; ++column) line += padded(row[column], widths[column] + 2);
    line += row[kColumns - 1];
    lines.push_back(line);
  }
  return lines;
}

base::Json deviceLine(const localsend::Device& device) {
  // The values stay as the device sent them; printEvent chooses the escaping.
  base::Json line = localsend::deviceInfoJson(device.info, true);
  line.set("event", "device");
  line.set("address", device.address);
  line.set("verified", device.verified);
  return line;
}

}  // namespace ferrolan_cli
