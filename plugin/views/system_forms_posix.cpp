// Linux: folders are absolute paths compared exactly; firewalld opens ports, not
// programs, and names public networks by its zones.
#include "plugin/views/system_forms.h"

#include "base/text.h"

namespace localsend {

bool openableFolder(const std::u16string& path) {
  return !path.empty() && path[0] == u'/' && !(path.size() > 1 && path[1] == u'/');
}

std::u16string trimmedFolder(std::u16string path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

bool sameFolder(const std::u16string& a, const std::u16string& b) { return a == b; }

std::optional<std::string> rootLabel(const std::u16string& trimmed) {
  if (trimmed == u"/") return "/";
  return std::nullopt;
}

// firewalld opens ports, not programs, so there is no refusal to tell of: one text.
HintText firewallHint(const Wording& wording, bool) {
  return {wording.pick("防火墙可能挡住别的设备发来的文件", "The firewall may keep files from other devices out"),
          wording.pick("在防火墙里放行 TCP 端口 53317（firewalld：firewall-cmd "
                       "--add-port=53317/tcp）· Enter 再看一次",
                       "Open TCP port 53317 in the firewall (firewalld: firewall-cmd "
                       "--add-port=53317/tcp) · Enter looks again")};
}

// A network firewalld put in a public zone is named so; any other one was not
// classified at all.
std::string notReceivingSubtitle(const Wording& wording, const std::string& ref, NetworkCategory category,
                                 const std::string& offer) {
  const bool zh = wording.isChinese();
  if (category == NetworkCategory::public_) {
    return zh ? "防火墙把" + ref + "当成公用网络，默认不接收 · " + offer
              : "The firewall calls " + ref + " a public network, so receiving is off · " + offer;
  }
  return zh ? "系统没说清" + ref + "是家庭网络还是公用网络，默认不接收 · " + offer
            : "This system does not say whether " + ref + " is a home or a public network, so receiving is off · " +
                  offer;
}

std::string unknownNetworkSubtitle(const Wording& wording, const std::string& ref) {
  return wording.isChinese() ? "系统没说清" + ref + "是什么网络，默认不接收 · Enter 打开设置，改成所有网络都接收"
                             : "This system does not say what " + ref +
                                   " is, so receiving is off · Enter opens the settings to receive on all";
}

}  // namespace localsend
