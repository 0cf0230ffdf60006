// The allowed-network list and its file.
#include "plugin/allowed_networks.h"

#include "base/small_files.h"

#include "base/json.h"
#include "base/log.h"

namespace localsend {
namespace {

std::filesystem::path networksFile(const std::filesystem::path& dataFolder) { return dataFolder / "networks.json"; }

}  // namespace

// Bad entries are skipped one by one, so a single broken one does not cost the others.
AllowedNetworks parseAllowedNetworks(std::string_view text) {
  AllowedNetworks list;
  std::optional<base::Json> parsed = base::Json::parse(text);
  if (!parsed) return list;
  for (const base::Json& entry : parsed->get("allowed").items()) {
    const base::Json& id = entry.get("id");
    if (!id.isString() || id.string.empty()) continue;
    if (list.size() >= kMostLoadedNetworks) continue;
    list[id.string] = entry.get("name").str();
  }
  return list;
}

std::string allowedNetworksText(const AllowedNetworks& list) {
  base::Json::Array entries;
  // The map is walked in id order, so the same list gives its entries in the same order whatever
  // order they were added in.
  for (const auto& [id, name] : list) entries.push_back(base::Json::makeObject({{"id", id}, {"name", name}}));
  return base::Json::makeObject({{"allowed", base::Json(std::move(entries))}}).dump();
}

void loadAllowedNetworks(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder) {
  std::string text;
  AllowedNetworks loaded;
  // Reading and parsing happen before the lock, so a slow disk holds up nobody who needs the
  // state.
  if (base::readSmallFile(networksFile(dataFolder), kMostNetworksFileBytes, &text)) loaded = parseAllowedNetworks(text);
  std::lock_guard<std::mutex> lock(stateLock);
  // The list is replaced, not merged: entries held before the load are gone even when the file
  // gave none.
  list = std::move(loaded);
}

// Writes a copy taken under the lock. The caller must not hold stateLock, which is locked again
// here.
bool saveAllowedNetworks(const AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder) {
  AllowedNetworks copy;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    copy = list;
  }
  if (base::writeReplacing(networksFile(dataFolder), allowedNetworksText(copy))) return true;
  base::logWarning("networks.json could not be written");
  return false;
}

void allowNetwork(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder,
                  const std::string& id, const std::string& name, const std::function<void()>& requestNetworkPass) {
  if (id.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    // Allowing a known id again only updates its name.
    list[id] = name;
  }
  // The result is not used: if the write fails, the network is still allowed in memory for this
  // run.
  saveAllowedNetworks(list, stateLock, dataFolder);
  // Comes after the change, because a pass works from the ids in the list. An empty function is
  // skipped.
  if (requestNetworkPass) requestNetworkPass();
}

void forgetNetwork(AllowedNetworks& list, std::mutex& stateLock, const std::filesystem::path& dataFolder,
                   const std::string& id, const std::function<void()>& requestNetworkPass) {
  if (id.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    // An unknown id erases nothing, yet the save and the pass still follow.
    list.erase(id);
  }
  saveAllowedNetworks(list, stateLock, dataFolder);
  if (requestNetworkPass) requestNetworkPass();
}

// Gives a snapshot, so later changes to the list do not show in a set already handed out.
std::set<std::string> allowedNetworkIds(const AllowedNetworks& list, std::mutex& stateLock) {
  std::set<std::string> ids;
  std::lock_guard<std::mutex> lock(stateLock);
  for (const auto& entry : list) ids.insert(entry.first);
  return ids;
}

}  // namespace localsend
