// One ferrolan-term per data folder: two would run two receivers with one identity.
// The first holds an exclusive lock on a file in the data folder for as long as it
// runs, with its process id written in it for the second to name. main() takes it
// before the plug-in starts.
#pragma once

#include <string>

namespace ferrolan_term {

enum class LockOutcome { taken, held, failed };

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock of the folder (which must exist) and writes this process's id in
  // it; a file left behind whose lock nobody holds is taken over. held: another
  // process holds it, holder is its id (0 when it has not written it yet). failed:
  // the file cannot be used, error says why.
  LockOutcome take(const std::string& folder, long* holder, std::string* error);
  void release();

  // The file's name in the folder.
  static constexpr const char* kFileName = "term.lock";

 private:
  int descriptor_ = -1;
};

}  // namespace ferrolan_term
