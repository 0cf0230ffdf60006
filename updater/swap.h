// The file-system half of a portable update: move every staged entry into the program
// folder, first moving an entry of the same name out into the backup folder, record
// each move, and undo them in reverse order when something fails. Entries move whole,
// so a swap is a short list of renames on one volume. A top-level "data" stays put.
#pragma once

#include <string>
#include <vector>

#include "updater/log_file.h"

namespace ostrival {

struct UpdatePaths {
  std::string app;     // the program folder
  std::string stage;   // the new version's entries
  std::string backup;  // where replaced entries go
};

// Entry names in the order their moves happened.
struct MovedEntries {
  std::vector<std::string> backedUp;   // app -> backup
  std::vector<std::string> swappedIn;  // stage -> app
  // This run made the backup folder; one that was there before may hold what an
  // earlier run kept for a manual repair, and is never removed.
  bool madeBackupFolder = false;
};

std::string joinPath(const std::string& folder, const std::string& name);

// Moves without replacing. A busy entry is tried again every 250 ms, 40 times in all;
// any other failure stops at once with "move failed (N): from -> to" and errno = N.
bool moveWithRetry(const std::string& from, const std::string& to, const LogFunction& log);

// The stage's names without any "data" (in any case), sorted by UTF-16 code units;
// empty when the stage cannot be listed.
std::vector<std::string> listStageEntries(const std::string& stage);

// Moves everything in. On the first failed move it rolls back what it did and gives
// false; *rolledBack then tells whether that undo was complete (true on success).
bool swapIn(const UpdatePaths& paths, MovedEntries& moved, const LogFunction& log, bool* rolledBack = nullptr);

// Undoes the moves, last first; every move is tried. True when all went back.
bool rollBack(const UpdatePaths& paths, const MovedEntries& moved, const LogFunction& log);

}  // namespace ostrival
