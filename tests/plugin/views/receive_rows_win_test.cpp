// The receive hints that name the system on Windows: Windows Firewall, with its own
// text when the user refused this program once, and how Windows classifies networks.
#include <gtest/gtest.h>

#include "tests/plugin/views/receive_rows_fixture.h"

namespace {

using namespace localsend_testing;

// Runs a table of receive statuses through the shared fixture and compares the resulting hint
// rows, as JSON, in English and Chinese. Each case changes a ReceiveStatus through a small lambda
// that sets either the firewall flags or the list of networks. A public network with an id offers
// allowNetwork and carries the id and full name in data; a network with an empty id offers
// settings instead and carries no data. Names are cut for display only: "Cafe Free WiFi Zone" is
// shown as "Cafe Free Wi…", twelve characters and an ellipsis, while data keeps it whole.
TEST(ReceiveRowsWin, HintsNameWindowsFirewallAndItsNetworkCategories) {
  const ReceiveRowsCase cases[] = {
      {"firewall without an allowing rule", "en",
       [](ReceiveStatus& s) {
         // The last flag picks the subtitle: while it is false, the row tells the user to choose
         // Allow when Windows asks. The first two are true in all four firewall cases, so this
         // table does not show what they do alone.
         s.firewall = {true, true, false, false};
       },
       std::nullopt, true,
       R"([{"id":"hint-firewall","icon":"glyph:U+E7BA",
            "title":"Windows Firewall may keep files from other devices out",
            "subtitle":"When Windows asks about Rendalo LAN transfer, choose Allow. Sending works either way · Enter looks again",
            "actions":[{"id":"recheck","title":"Look again","key":"Enter"}]}])"},
      {"firewall without an allowing rule, zh", "zh",
       [](ReceiveStatus& s) {
         // Same flags as the English case above, so the two expectations differ by locale only.
         s.firewall = {true, true, false, false};
       },
       std::nullopt, true,
       R"([{"id":"hint-firewall","icon":"glyph:U+E7BA","title":"Windows 防火墙可能挡住别的设备发来的文件",
            "subtitle":"Windows 问要不要允许「Rendalo 局域网传输」时，点「允许」。发给别的设备不受影响 · Enter 再看一次",
            "actions":[{"id":"recheck","title":"再看一次","key":"Enter"}]}])"},
      {"firewall with a blocking rule", "en",
       [](ReceiveStatus& s) {
         // With the last flag set, the subtitle points to the Windows Security settings instead.
         // Title, icon and action stay the same.
         s.firewall = {true, true, true, true};
       },
       std::nullopt, true,
       R"([{"id":"hint-firewall","icon":"glyph:U+E7BA",
            "title":"Windows Firewall may keep files from other devices out",
            "subtitle":"It was refused once. In Windows Security, Allow an app through firewall, tick Rendalo LAN transfer · Enter looks again",
            "actions":[{"id":"recheck","title":"Look again","key":"Enter"}]}])"},
      {"firewall with a blocking rule, zh", "zh",
       [](ReceiveStatus& s) {
         // The third flag is false here but true in the English case, and both expect the text for
         // a refused program, so it has no say in the wording once the last flag is set.
         s.firewall = {true, true, false, true};
       },
       std::nullopt, true,
       R"([{"id":"hint-firewall","icon":"glyph:U+E7BA","title":"Windows 防火墙可能挡住别的设备发来的文件",
            "subtitle":"之前点了「取消」。在「Windows 安全中心 → 防火墙和网络保护 → 允许应用通过防火墙」里勾上「Rendalo 局域网传输」· Enter 再看一次",
            "actions":[{"id":"recheck","title":"再看一次","key":"Enter"}]}])"},
      {"only a public network", "en", [](ReceiveStatus& s) { s.network.networks = {cafe(NetworkCategory::public_)}; },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"This PC cannot receive files here yet",
            "subtitle":"Windows calls Cafe Free Wi… a public network, so receiving is off · Enter receives on this one only",
            "actions":[{"id":"allowNetwork","title":"Receive on this network only","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"a public network beside a receiving one, zh", "zh",
       [](ReceiveStatus& s) { s.network.networks.push_back(cafe(NetworkCategory::public_)); }, std::nullopt, false,
       R"([{"id":"status","icon":"glyph:U+E946","title":"别的设备看到的名字：desk",
            "subtitle":"收到的文件存到「下载」 · Enter 改设置",
            "actions":[{"id":"settings","title":"改设置","key":"Enter"}],"data":{"port":53317}},
           {"id":"hint-public","icon":"glyph:U+E7BA","title":"在「Cafe Free Wi…」上收不到文件",
            "subtitle":"Windows 把它当成公用网络，默认不接收 · Enter 也在这个网络上接收",
            "actions":[{"id":"allowNetwork","title":"也在这个网络上接收","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"only a network without an id", "en",
       [](ReceiveStatus& s) { s.network.networks = {network("Ethernet 2", "", NetworkCategory::unknown, false)}; },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"This PC cannot receive files here yet",
            "subtitle":"Windows does not say what Ethernet 2 is, so receiving is off · Enter opens the settings to receive on all",
            "actions":[{"id":"settings","title":"Open settings","key":"Enter"}]}])"},
      {"only a network without an id, zh", "zh",
       [](ReceiveStatus& s) { s.network.networks = {network("Ethernet 2", "", NetworkCategory::unknown, false)}; },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"这台电脑现在收不到别的设备发来的文件",
            "subtitle":"Windows 没说清「Ethernet 2」是什么网络，默认不接收 · Enter 打开设置，改成所有网络都接收",
            "actions":[{"id":"settings","title":"打开设置","key":"Enter"}]}])"},
  };
  // The bool after std::nullopt is true where a hint is the only row expected, and false in the
  // one case where the status row comes first and the hint follows it.
  for (const ReceiveRowsCase& c : cases) expectReceiveRows(c);
}

}  // namespace
