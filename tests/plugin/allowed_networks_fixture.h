// The allowed-network list in a temporary data folder, and the texts of its file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "plugin/allowed_networks.h"
#include "tests/support/temp_folder.h"

namespace localsend {

// Supplies networks.json text together with the folder, list, lock and pass counter that the
// allowed-network functions take. Ids and names are inserted unescaped, so they must not contain
// quotes or backslashes.
inline std::string entry(const std::string& id, const std::string& name) {
  return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\"}";
}

// Zero padding makes text order match number order: 7 gives "{00000007-...}", 38 characters plus
// the terminator.
inline std::string idOf(int number) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08d-0000-0000-0000-000000000000}", number);
  return text;
}

struct AllowedNetworksFixture {
  testing_support::TempFolder folder;
  AllowedNetworks list;
  std::mutex stateLock;
  int passes = 0;
  // Counts requests only; no pass is run.
  std::function<void()> requestPass = [this] { ++passes; };

  void load() { loadAllowedNetworks(list, stateLock, folder.path()); }
  std::string file() const { return testing_support::TempFolder::read(folder / "networks.json"); }
};

}  // namespace localsend
