// Interfaces from GetAdaptersAddresses and GetIfEntry2, the identity and category of
// the network behind each from the Network List Manager (COM).
// Our headers come first: the COM headers define "interface" as a word of their own.
#include "engine/discovery/interfaces.h"
#include "engine/discovery/interfaces_proc.h"
#include "engine/http/address.h"
#include "base/text.h"

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <netlistmgr.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <optional>
#include <vector>

#include "engine/discovery/com_win.h"

namespace localsend {
namespace {

constexpr ULONG kFirstBufferBytes = 32768;
constexpr int kMostAdapterCalls = 4;

struct NetworkIdentity {
  NetworkCategory category = NetworkCategory::unknown;
  std::string networkId;
  std::string networkName;
};

std::string fromWide(const wchar_t* text, std::size_t length) {
  return base::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string fromWide(const wchar_t* text) { return text ? fromWide(text, std::wcslen(text)) : std::string(); }

// "{xxxxxxxx-...}" in lower case, as the registry writes an adapter's or a network's GUID.
std::string guidText(const GUID& guid) {
  wchar_t text[64] = {};
  int length = ::StringFromGUID2(guid, text, 64);
  if (length <= 1) return std::string();
  return base::asciiLower(fromWide(text, static_cast<std::size_t>(length - 1)));
}

NetworkCategory categoryOf(NLM_NETWORK_CATEGORY category) {
  if (category == NLM_NETWORK_CATEGORY_PUBLIC) return NetworkCategory::public_;
  if (category == NLM_NETWORK_CATEGORY_PRIVATE) return NetworkCategory::private_;
  // Domain-authenticated, and any value beyond the documented three.
  return NetworkCategory::domain;
}

NetworkIdentity identityOf(INetwork* network) {
  NetworkIdentity identity;
  NLM_NETWORK_CATEGORY category{};
  if (SUCCEEDED(network->GetCategory(&category))) identity.category = categoryOf(category);
  GUID id{};
  if (SUCCEEDED(network->GetNetworkId(&id))) identity.networkId = guidText(id);
  BSTR name = nullptr;
  if (SUCCEEDED(network->GetName(&name)) && name) identity.networkName = fromWide(name, ::SysStringLen(name));
  ::SysFreeString(name);
  return identity;
}

// Lower-case adapter GUID text -> the network it is connected to. Empty when the
// Network List Manager cannot be had; a later connection of an adapter wins.
std::map<std::string, NetworkIdentity> networkIdentities() {
  std::map<std::string, NetworkIdentity> identities;
  ComRef<INetworkListManager> manager;
  if (FAILED(::CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                                manager.outVoid())) ||
      !manager) {
    return identities;
  }
  ComRef<IEnumNetworkConnections> connections;
  if (FAILED(manager->GetNetworkConnections(connections.out())) || !connections) return identities;
  for (;;) {
    ComRef<INetworkConnection> connection;
    ULONG fetched = 0;
    if (connections->Next(1, connection.out(), &fetched) != S_OK || fetched != 1 || !connection) break;
    GUID adapter{};
    ComRef<INetwork> network;
    if (FAILED(connection->GetAdapterId(&adapter))) continue;
    if (FAILED(connection->GetNetwork(network.out())) || !network) continue;
    identities[guidText(adapter)] = identityOf(network.get());
  }
  return identities;
}

// The adapters of the IPv4 family, grown to the size the call asks for. Empty when
// the call fails or still overflows on its last try.
std::vector<std::uint64_t> adapterTable() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = kFirstBufferBytes;
  for (int call = 0; call < kMostAdapterCalls; ++call) {
    // IP_ADAPTER_ADDRESSES holds 64-bit fields: the buffer is aligned for them.
    std::vector<std::uint64_t> buffer((size + 7) / 8 + 1);
    ULONG result =
        ::GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_BUFFER_OVERFLOW) break;
  }
  return {};
}

bool hardwareInterface(const NET_LUID& luid) {
  MIB_IF_ROW2 row{};
  row.InterfaceLuid = luid;
  return ::GetIfEntry2(&row) == NO_ERROR && row.InterfaceAndOperStatusFlags.HardwareInterface;
}

// The value of an environment variable, also when it is set to the empty text.
std::optional<std::string> environmentValue(const wchar_t* name) {
  std::vector<wchar_t> value(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) return fromWide(value.data(), length);
    value.resize(length);
  }
}

}  // namespace

std::vector<NetworkInterface> listInterfaces() {
  std::vector<NetworkInterface> interfaces;
  ComApartment apartment;
  std::map<std::string, NetworkIdentity> identities = networkIdentities();
  std::vector<std::uint64_t> table = adapterTable();
  if (table.empty()) return interfaces;
  const std::optional<std::string> named = environmentValue(L"FERROLAN_INTERFACES");

  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data()); adapter; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    bool hardware = hardwareInterface(adapter->Luid);
    const std::string name = fromWide(adapter->FriendlyName);
    std::int32_t type = static_cast<std::int32_t>(adapter->IfType);
    // FERROLAN_INTERFACES keeps test and development machines off real networks:
    // when it is set, exactly the adapters it names take part. Others are neither
    // hardware nor wireless, so even a wireless adapter stays out.
    if (named) {
      hardware = namedIn(*named, name);
      if (!hardware && type == kWirelessType) type = kEthernetType;
    }
    auto identity = identities.find(base::asciiLower(adapter->AdapterName ? adapter->AdapterName : ""));
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const sockaddr* where = unicast->Address.lpSockaddr;
      if (!where || where->sa_family != AF_INET) continue;
      NetworkInterface record;
      record.index = static_cast<std::int32_t>(adapter->IfIndex);
      record.name = name;
      record.address = ntohl(reinterpret_cast<const sockaddr_in*>(where)->sin_addr.s_addr);
      record.addressText = addressText(record.address);
      if (unicast->OnLinkPrefixLength <= 32) record.prefixLength = unicast->OnLinkPrefixLength;
      record.type = type;
      record.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      record.hardware = hardware;
      if (identity != identities.end()) {
        record.category = identity->second.category;
        record.networkId = identity->second.networkId;
        record.networkName = identity->second.networkName;
      }
      interfaces.push_back(std::move(record));
    }
  }
  return interfaces;
}

// The adapters' own states are not read here: every interface listInterfaces gives is
// up and has IPv4, so only the address and hardware rules tell them apart.
std::vector<SeenInterface> seenInterfaces() {
  std::vector<SeenInterface> seen;
  const bool namesGiven = std::getenv("FERROLAN_INTERFACES") != nullptr;
  for (const NetworkInterface& nic : listInterfaces()) {
    bool known = false;
    for (const SeenInterface& other : seen) known = known || other.name == nic.name;
    if (known) continue;
    seen.push_back({nic.name, nic.addressText, leftOutBecause(nic, namesGiven)});
  }
  return seen;
}

}  // namespace localsend
