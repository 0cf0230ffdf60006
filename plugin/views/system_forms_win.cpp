// Windows: a folder is openable on a drive letter; folder paths compare with case
// ignored (CompareStringOrdinal); the texts name Windows Firewall and how Windows
// classifies networks.
#include "plugin/views/system_forms.h"

// After our headers: windows.h makes "interface" a macro.
#include <windows.h>

#include "base/text.h"

namespace localsend {
namespace {

// Both slashes count because Windows accepts either one in a path.
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// ASCII letters only, the range drive letters come from.
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

// The path must start at a drive's root, so "\\server\share", a bare "C:" and the drive-relative
// "C:x" are refused. The search from index 2 steps over the drive's own colon and refuses a second
// one, as in "C:\a:b", which would name a stream of a file. The size test has to come first, since
// it guards the three index reads.
bool openableFolder(const std::u16string& path) {
  return path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && isSeparator(path[2]) &&
         path.find(u':', 2) == std::u16string::npos;
}

// Stops at three units so that "D:\" keeps the separator that makes it a root; "D:\a\" becomes
// "D:\a".
std::u16string trimmedFolder(std::u16string path) {
  while (path.size() > 3 && isSeparator(path.back())) path.pop_back();
  return path;
}

// Nothing is trimmed here, so callers pass both paths through trimmedFolder first. A failed call
// returns 0, which is not CSTR_EQUAL, and so reads as two different folders.
bool sameFolder(const std::u16string& a, const std::u16string& b) {
  return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::optional<std::string> rootLabel(const std::u16string& trimmed) {
  // Both forms of a root, "D:" and "D:\", give "D:". The size test also makes sure index 1 exists.
  if ((trimmed.size() == 2 || trimmed.size() == 3) && trimmed[1] == u':')
    return base::toUtf8(std::u16string_view(trimmed).substr(0, 2));
  return std::nullopt;
}

HintText firewallHint(const Wording& wording, bool blockRule) {
  std::string title = wording.pick("Windows 防火墙可能挡住别的设备发来的文件",
                                   "Windows Firewall may keep files from other devices out");
  if (blockRule) {
    return {std::move(title), wording.pick("之前点了「取消」。在「Windows 安全中心 → 防火墙和网络保护 → "
                                           "允许应用通过防火墙」里勾上「Rendalo 局域网传输」· Enter 再看一次",
                                           "It was refused once. In Windows Security, Allow an app through firewall, "
                                           "tick Rendalo LAN transfer · Enter looks again")};
  }
  return {std::move(title), wording.pick("Windows 问要不要允许「Rendalo 局域网传输」时，点「允许」。"
                                         "发给别的设备不受影响 · Enter 再看一次",
                                         "When Windows asks about Rendalo LAN transfer, choose Allow. Sending works "
                                         "either way · Enter looks again")};
}

// The category is left unnamed because the sentence is the same for each value.
std::string notReceivingSubtitle(const Wording& wording, const std::string& ref, NetworkCategory,
                                 const std::string& offer) {
  return wording.isChinese() ? "Windows 把" + ref + "当成公用网络，默认不接收 · " + offer
                             : "Windows calls " + ref + " a public network, so receiving is off · " + offer;
}

std::string unknownNetworkSubtitle(const Wording& wording, const std::string& ref) {
  return wording.isChinese() ? "Windows 没说清" + ref + "是什么网络，默认不接收 · Enter 打开设置，改成所有网络都接收"
                             : "Windows does not say what " + ref +
                                   " is, so receiving is off · Enter opens the settings to receive on all";
}

}  // namespace localsend
