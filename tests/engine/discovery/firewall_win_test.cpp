// The Windows Firewall probe: what it reports follows from what the firewall's COM
// policy lets this process read, and an unreadable policy gives no flag at all.
// Our header comes first: the COM headers define "interface" as a word of their own.
#include "engine/discovery/firewall.h"

#include <windows.h>
#include <netfw.h>

#include <gtest/gtest.h>

namespace localsend {
namespace {

// Whether this process can read the current profiles of the firewall policy.
bool policyReadable() {
  bool readable = false;
  HRESULT started = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  INetFwPolicy2* policy = nullptr;
  if (SUCCEEDED(::CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                   reinterpret_cast<void**>(&policy))) &&
      policy) {
    long profiles = 0;
    readable = SUCCEEDED(policy->get_CurrentProfileTypes(&profiles));
    policy->Release();
  }
  if (SUCCEEDED(started)) ::CoUninitialize();
  return readable;
}

TEST(FirewallWin, ProbeReportsOnlyWhatThePolicyGives) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::u16string executable(reinterpret_cast<const char16_t*>(path), length);
  const bool readable = policyReadable();
  FirewallState state = probeFirewall(executable);
  EXPECT_EQ(state.probed, readable);
  if (!readable) {
    EXPECT_EQ(state, FirewallState());
  }
  // Rules are only read when the firewall is on.
  if (!state.firewallOn) {
    EXPECT_FALSE(state.allowRule);
    EXPECT_FALSE(state.blockRule);
  }
  // The probe leaves COM as it found it: a second probe on this thread gives the same.
  EXPECT_EQ(probeFirewall(executable), state);
  EXPECT_FALSE(firewalldRuns());
}

}  // namespace
}  // namespace localsend
