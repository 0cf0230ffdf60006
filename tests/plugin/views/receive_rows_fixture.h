// The receiving side's rows as tables: states made by hand from one that is fine,
// compared with the exact JSON the launcher gets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/views/receive_rows.h"
#include "base/json.h"

namespace localsend_testing {

using localsend::kSecond;
using localsend::Network;
using localsend::NetworkCategory;
using localsend::ReceiveStatus;
using localsend::SteadyNanos;

inline constexpr SteadyNanos kNow = 1000 * kSecond;
inline const std::u16string kDefaultFolder = u"/home/u/Downloads";

inline std::string dumped(const std::vector<rendalo::Item>& rows) { return rendalo::itemsToJson(rows).dump(); }

// The expected text in the form dump gives (members sorted), so tables can be written
// in the rows' natural order.
inline std::string normal(std::string_view json) {
  std::optional<base::Json> parsed = base::Json::parse(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  return parsed ? parsed->dump() : std::string();
}

inline Network network(std::string name, std::string id, NetworkCategory category, bool receiving,
                       std::string networkName = {}) {
  Network network;
  network.name = std::move(name);
  network.networkId = std::move(id);
  network.category = category;
  network.receiving = receiving;
  network.networkName = std::move(networkName);
  return network;
}

inline const char* const kHomeId = "{11111111-1111-1111-1111-111111111111}";
inline const char* const kCafeId = "{22222222-2222-2222-2222-222222222222}";

inline Network home() { return network("wlan0", kHomeId, NetworkCategory::private_, true, "Home"); }
inline Network cafe(NetworkCategory category) {
  return network("wlan1", kCafeId, category, false, "Cafe Free WiFi Zone");
}

// Receiving on one private network, nothing in the way.
inline ReceiveStatus fine() {
  ReceiveStatus status;
  status.network.statusKnown = true;
  status.network.networks = {home()};
  status.network.connected = true;
  status.network.port = 53317;
  status.deviceName = "desk";
  status.receiveFolder = kDefaultFolder;
  return status;
}

inline const char* const kStatusEn =
    R"({"id":"status","icon":"glyph:U+E946","title":"Other devices see this PC as desk",
        "subtitle":"Files received go to Downloads · Enter for settings",
        "actions":[{"id":"settings","title":"Settings","key":"Enter"}],"data":{"port":53317}})";

struct ReceiveRowsCase {
  const char* name;
  const char* locale;
  std::function<void(ReceiveStatus&)> change;  // applied to fine()
  std::optional<bool> folderReachable;
  bool problem;
  std::string expected;  // the rows, as a JSON array
};

inline void expectReceiveRows(const ReceiveRowsCase& c) {
  SCOPED_TRACE(c.name);
  ReceiveStatus status = fine();
  c.change(status);
  bool problem = !c.problem;
  std::vector<rendalo::Item> rows =
      localsend::receiveRows(localsend::Wording(c.locale), status, c.folderReachable, kDefaultFolder, &problem);
  EXPECT_EQ(dumped(rows), normal(c.expected));
  EXPECT_EQ(problem, c.problem);
}

}  // namespace localsend_testing
