// The table of listening sockets comes from /proc/net/tcp and /proc/net/tcp6; a
// row belongs to this process when its socket inode is one of /proc/self/fd.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/receive/listen_ports.h"

namespace localsend {
namespace {

constexpr const char* kListenState = "0A";

// Entries whose link cannot be read, "." and ".." among them, are skipped; a folder that cannot be
// opened gives an empty set.
std::set<std::string> ownSocketInodes() {
  std::set<std::string> inodes;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return inodes;
  while (dirent* entry = readdir(folder)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[128];
    // readlink adds no terminator, so the text is built from the returned length.
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    std::string text(target, static_cast<std::size_t>(length));
    // "socket:[12345]"
    if (text.rfind("socket:[", 0) == 0 && text.back() == ']') {
      // The prefix takes 8 characters and the bracket 1: of the 14 in the example, 14 - 9 leaves
      // the 5 digits.
      inodes.insert(text.substr(8, text.size() - 9));
    }
  }
  closedir(folder);
  return inodes;
}

// A table that cannot be opened yields no lines and so the answer false.
bool wildcardListener(const std::string& tablePath, std::uint16_t port, const std::set<std::string>& own) {
  std::ifstream table(tablePath);
  std::string line;
  std::getline(table, line);  // column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    if (state != kListenState) continue;
    std::size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    std::string address = local.substr(0, colon);
    // The IPv4 and IPv6 wildcard addresses differ here only in their number of zeros, so one test
    // serves both tables.
    if (address.find_first_not_of('0') != std::string::npos) continue;  // one address only
    // The port is written in hex: "00000000:1F90" means port 8080.
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
    if (own.count(inode) == 0) return true;
  }
  return false;
}

}  // namespace

bool otherProgramListens(std::uint16_t port) {
  std::set<std::string> own = ownSocketInodes();
  return wildcardListener("/proc/net/tcp", port, own) || wildcardListener("/proc/net/tcp6", port, own);
}

}  // namespace localsend
