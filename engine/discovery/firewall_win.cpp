// The Windows Firewall policy through COM (INetFwPolicy2): the current profiles, whether
// the firewall is on for one of them, and the inbound rules for this program. firewalld
// never runs here.
// Our headers come first: the COM headers define "interface" as a word of their own.
#include "engine/discovery/firewall.h"

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <vector>

#include "base/wide_win.h"
#include "engine/discovery/com_win.h"

namespace localsend {
namespace {

constexpr long kProfiles[] = {NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PUBLIC};

// Holds a BSTR a call handed over and frees it.
struct OwnedText {
  BSTR text = nullptr;
  ~OwnedText() { ::SysFreeString(text); }
};

// The rule's application with environment variables expanded; as written when the
// expansion fails.
std::wstring expanded(const wchar_t* application) {
  DWORD needed = ::ExpandEnvironmentStringsW(application, nullptr, 0);
  if (needed == 0) return application;
  std::vector<wchar_t> buffer(needed + 1);
  DWORD written = ::ExpandEnvironmentStringsW(application, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (written == 0 || written > buffer.size()) return application;
  return std::wstring(buffer.data());
}

enum class RuleVerdict { NotThisProgram, Allows, Blocks };

RuleVerdict judgeRule(INetFwRule* rule, long currentProfiles, const std::u16string& executablePath) {
  OwnedText application;
  if (FAILED(rule->get_ApplicationName(&application.text)) || !application.text) return RuleVerdict::NotThisProgram;
  NET_FW_RULE_DIRECTION direction{};
  if (FAILED(rule->get_Direction(&direction)) || direction != NET_FW_RULE_DIR_IN) return RuleVerdict::NotThisProgram;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  if (FAILED(rule->get_Enabled(&enabled)) || enabled != VARIANT_TRUE) return RuleVerdict::NotThisProgram;
  long profiles = 0;
  if (FAILED(rule->get_Profiles(&profiles)) || (profiles & currentProfiles) == 0) return RuleVerdict::NotThisProgram;
  NET_FW_ACTION action{};
  if (FAILED(rule->get_Action(&action))) return RuleVerdict::NotThisProgram;
  const std::wstring name = expanded(application.text);
  if (name.empty()) return RuleVerdict::NotThisProgram;
  if (::CompareStringOrdinal(name.c_str(), -1, base::wide(executablePath).c_str(), -1, TRUE) != CSTR_EQUAL) {
    return RuleVerdict::NotThisProgram;
  }
  return action == NET_FW_ACTION_ALLOW ? RuleVerdict::Allows : RuleVerdict::Blocks;
}

// Walks the rules one at a time; a failing step ends the walk with what was found.
void readRules(INetFwPolicy2* policy, long currentProfiles, const std::u16string& executablePath,
               FirewallState* state) {
  ComRef<INetFwRules> rules;
  if (FAILED(policy->get_Rules(rules.out())) || !rules) return;
  ComRef<IUnknown> enumerator;
  if (FAILED(rules->get__NewEnum(enumerator.out())) || !enumerator) return;
  ComRef<IEnumVARIANT> elements;
  if (FAILED(enumerator->QueryInterface(__uuidof(IEnumVARIANT), elements.outVoid())) || !elements) return;
  for (;;) {
    VARIANT element;
    ::VariantInit(&element);
    ULONG fetched = 0;
    if (elements->Next(1, &element, &fetched) != S_OK || fetched != 1) {
      ::VariantClear(&element);
      return;
    }
    ComRef<INetFwRule> rule;
    if (element.vt == VT_DISPATCH && element.pdispVal &&
        SUCCEEDED(element.pdispVal->QueryInterface(__uuidof(INetFwRule), rule.outVoid())) && rule) {
      RuleVerdict verdict = judgeRule(rule.get(), currentProfiles, executablePath);
      if (verdict == RuleVerdict::Allows) state->allowRule = true;
      if (verdict == RuleVerdict::Blocks) state->blockRule = true;
    }
    rule.reset();
    ::VariantClear(&element);
  }
}

}  // namespace

bool firewalldRuns() { return false; }

FirewallState probeFirewall(const std::u16string& executablePath) {
  FirewallState state;
  ComApartment apartment;
  ComRef<INetFwPolicy2> policy;
  if (FAILED(::CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                policy.outVoid())) ||
      !policy) {
    return state;
  }
  long currentProfiles = 0;
  if (FAILED(policy->get_CurrentProfileTypes(&currentProfiles))) return state;
  state.probed = true;
  for (long profile : kProfiles) {
    if ((currentProfiles & profile) == 0) continue;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (SUCCEEDED(policy->get_FirewallEnabled(static_cast<NET_FW_PROFILE_TYPE2>(profile), &enabled)) &&
        enabled == VARIANT_TRUE) {
      state.firewallOn = true;
    }
  }
  if (state.firewallOn) readRules(policy.get(), currentProfiles, executablePath, &state);
  return state;
}

}  // namespace localsend
