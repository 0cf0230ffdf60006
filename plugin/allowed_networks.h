// The networks on which the user allowed receiving although the system does not
// count them as private: kept in networks.json in the data folder across runs. The
// list lives in the plug-in and is read and changed only under its state lock; the
// file is read before that lock is taken and written after it is released.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace localsend {

// Network id -> the network's name when it was allowed (for display), by id.
using AllowedNetworks = std::map<std::string, std::string>;

inline constexpr std::size_t kMostLoadedNetworks = 64;
inline constexpr std::uint64_t kMostNetworksFileBytes = 1 << 20;

// {"allowed":[{"id":..,"name":..},...]}: entries with a non-empty string id, at most
// 64, in file order (a later id replaces the earlier name). Malformed text gives none.
AllowedNetworks parseAllowedNetworks(std::string_view text);
std::string allowedNetworksText(const AllowedNetworks& list);

// Replaces list with the file's entries; a missing, unreadable, oversized or
// malformed file gives an empty list, silently.
void loadAllowedNetworks(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder);
// Writes the list; a failure logs "networks.json could not be written" and gives false.
bool saveAllowedNetworks(const AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder);
// Both do nothing for an empty id. Otherwise they change the list, save it and ask
// for a network pass so that listening follows before the action is answered.
void allowNetwork(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder,
                  const std::string& id, const std::string& name, const std::function<void()>& requestNetworkPass);
void forgetNetwork(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder,
                   const std::string& id, const std::function<void()>& requestNetworkPass);
// The ids, copied under the lock for the network pass.
std::set<std::string> allowedNetworkIds(const AllowedNetworks& list, std::mutex& stateLock);

}  // namespace localsend
