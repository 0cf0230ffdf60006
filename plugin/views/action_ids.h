// The ids of the actions the plug-in's rows offer. The rows name them here, the launcher
// sends the chosen one back as written, and LocalSendPlugin::action dispatches on them
// from its one table (plugin/actions.cpp), which has an entry for every id below.
#pragma once

#include <array>
#include <string_view>

namespace localsend::action_id {

inline constexpr char kFiles[] = "files";  // also the trigger of files handed over
inline constexpr char kSettings[] = "settings";
inline constexpr char kAccept[] = "accept";
inline constexpr char kDecline[] = "decline";
inline constexpr char kBackground[] = "background";
inline constexpr char kCancelReceive[] = "cancelReceive";
inline constexpr char kCancelSend[] = "cancelSend";
inline constexpr char kPin[] = "pin";
inline constexpr char kSend[] = "send";
inline constexpr char kSendClipText[] = "sendClipText";
inline constexpr char kResend[] = "resend";
inline constexpr char kDismissSent[] = "dismissSent";
inline constexpr char kRecheck[] = "recheck";
inline constexpr char kAllowNetwork[] = "allowNetwork";
inline constexpr char kForgetNetwork[] = "forgetNetwork";
inline constexpr char kCopyText[] = "copyText";
inline constexpr char kOpenFolder[] = "openFolder";
inline constexpr char kSearch[] = "search";
inline constexpr char kClearFiles[] = "clearFiles";

// Every id above, for the check that each has its handler.
inline constexpr std::array<std::string_view, 19> kAll = {
    kFiles,         kSettings, kAccept,       kDecline, kBackground,  kCancelReceive, kCancelSend,
    kPin,           kSend,     kSendClipText, kResend,  kDismissSent, kRecheck,       kAllowNetwork,
    kForgetNetwork, kCopyText, kOpenFolder,   kSearch,  kClearFiles};

}  // namespace localsend::action_id
