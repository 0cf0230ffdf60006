// The receive hints that name the system's firewall and network categories on Linux:
// firewalld opens ports, and names a network public by its zone.
#include <gtest/gtest.h>

#include "tests/plugin/views/receive_rows_fixture.h"

namespace {

using namespace localsend_testing;

TEST(ReceiveRowsPosix, HintsNameFirewalldAndItsZones) {
  // Shared by two cases with different firewall rules, since the row does not tell which of them
  // caused it. The port in it is the one fine() sets, so the two must be changed together.
  const std::string firewallEn =
      R"([{"id":"hint-firewall","icon":"glyph:U+E7BA",
           "title":"The firewall may keep files from other devices out",
           "subtitle":"Open TCP port 53317 in the firewall (firewalld: firewall-cmd --add-port=53317/tcp) · Enter looks again",
           "actions":[{"id":"recheck","title":"Look again","key":"Enter"}]}])";
  // Each change starts from fine(), which has one receiving private network. The flag after the
  // folder value tells whether the state counts as a problem: true where the hint replaces the
  // status row, false where the hint only follows it.
  const ReceiveRowsCase cases[] = {
      {"only a public network, before port 0", "en",
       [](ReceiveStatus& s) {
         // Assigning the list drops the home network, so nothing receives any more. The expected
         // subtitle cuts the name after 12 characters, "Cafe Free Wi…", while the row's data keeps
         // it whole.
         s.network.networks = {cafe(NetworkCategory::public_)};
         // With no receiving network, the hint about the network wins over the missing port. When
         // a receiving network is present, port 0 wins instead, as a case in receive_rows_test.cpp
         // shows.
         s.network.port = 0;
       },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"This PC cannot receive files here yet",
            "subtitle":"The firewall calls Cafe Free Wi… a public network, so receiving is off · Enter receives on this one only",
            "actions":[{"id":"allowNetwork","title":"Receive on this network only","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"only a public network, zh", "zh",
       [](ReceiveStatus& s) { s.network.networks = {cafe(NetworkCategory::public_)}; }, std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"这台电脑现在收不到别的设备发来的文件",
            "subtitle":"防火墙把「Cafe Free Wi…」当成公用网络，默认不接收 · Enter 只在这个网络上接收",
            "actions":[{"id":"allowNetwork","title":"只在这个网络上接收","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"only an unnamed network without an id: adapter name, settings", "zh",
       [](ReceiveStatus& s) { s.network.networks = {network("enp3s0", "", NetworkCategory::unknown, false)}; },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"这台电脑现在收不到别的设备发来的文件",
            "subtitle":"系统没说清「enp3s0」是什么网络，默认不接收 · Enter 打开设置，改成所有网络都接收",
            "actions":[{"id":"settings","title":"打开设置","key":"Enter"}]}])"},
      {"only a network without an id, en", "en",
       [](ReceiveStatus& s) { s.network.networks = {network("enp3s0", "", NetworkCategory::unknown, false)}; },
       std::nullopt, true,
       R"([{"id":"hint-public","icon":"glyph:U+E7BA","title":"This PC cannot receive files here yet",
            "subtitle":"This system does not say what enp3s0 is, so receiving is off · Enter opens the settings to receive on all",
            "actions":[{"id":"settings","title":"Open settings","key":"Enter"}]}])"},
      {"one private and one unclassified network: status, then the hint", "en",
       [](ReceiveStatus& s) { s.network.networks.push_back(cafe(NetworkCategory::unknown)); }, std::nullopt, false,
       std::string("[") + kStatusEn +
           R"(,{"id":"hint-public","icon":"glyph:U+E7BA","title":"No files can come in over Cafe Free Wi…",
            "subtitle":"This system does not say whether it is a home or a public network, so receiving is off · Enter receives on it too",
            "actions":[{"id":"allowNetwork","title":"Receive on it too","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"one public network beside a receiving one, zh", "zh",
       [](ReceiveStatus& s) { s.network.networks.insert(s.network.networks.begin(), cafe(NetworkCategory::public_)); },
       std::nullopt, false,
       R"([{"id":"status","icon":"glyph:U+E946","title":"别的设备看到的名字：desk",
            "subtitle":"收到的文件存到「下载」 · Enter 改设置",
            "actions":[{"id":"settings","title":"改设置","key":"Enter"}],"data":{"port":53317}},
           {"id":"hint-public","icon":"glyph:U+E7BA","title":"在「Cafe Free Wi…」上收不到文件",
            "subtitle":"防火墙把它当成公用网络，默认不接收 · Enter 也在这个网络上接收",
            "actions":[{"id":"allowNetwork","title":"也在这个网络上接收","key":"Enter"}],
            "data":{"network":"{22222222-2222-2222-2222-222222222222}","name":"Cafe Free WiFi Zone"}}])"},
      {"firewall without an allowing rule", "en",
       [](ReceiveStatus& s) {
         // Going by the cases that use them, the four values are in order: the firewall was
         // probed, it is on, a rule allows the traffic, a rule blocks it. They are set by
         // position, so a reordered struct would change the meaning without an error.
         s.firewall = {true, true, false, false};
       },
       std::nullopt, true, firewallEn},
      {"firewall with allowing and blocking rules", "en",
       [](ReceiveStatus& s) {
         // A blocking rule outweighs an allowing one. With the last value false, the same state
         // counts as fine in receive_rows_test.cpp.
         s.firewall = {true, true, true, true};
       },
       std::nullopt, true, firewallEn},
      {"firewall without an allowing rule, zh", "zh",
       [](ReceiveStatus& s) {
         // The same state as the first firewall case, to pin the Chinese wording of the hint and
         // of its button.
         s.firewall = {true, true, false, false};
       },
       std::nullopt, true,
       R"([{"id":"hint-firewall","icon":"glyph:U+E7BA","title":"防火墙可能挡住别的设备发来的文件",
            "subtitle":"在防火墙里放行 TCP 端口 53317（firewalld：firewall-cmd --add-port=53317/tcp）· Enter 再看一次",
            "actions":[{"id":"recheck","title":"再看一次","key":"Enter"}]}])"},
  };
  // The helper starts the problem flag at the opposite of what the case expects, so a call that
  // forgot to set it fails even if its rows are right.
  for (const ReceiveRowsCase& c : cases) expectReceiveRows(c);
}

}  // namespace
