/*
 * Copies the process's surroundings into one plain record, which parseOptions then works from
 * without asking the system itself.
 */
#include "host/host_environment.h"

#include "base/home_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

extern char** environ;

namespace ferrolan_term {

HostEnvironment readHostEnvironment() {
  HostEnvironment environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    // Cut at the first '=', so "A=b=c" becomes the name A with the value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    environment.variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  // The error_code overloads report failure here instead of throwing. currentFolder must be set
  // first, because programFolder falls back to it.
  std::error_code failed;
  std::filesystem::path current = std::filesystem::current_path(failed);
  environment.currentFolder = (failed ? std::filesystem::path("/") : current).string();
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  environment.programFolder = failed ? environment.currentFolder : program.parent_path().string();
  environment.passwordHome = base::passwordDatabaseHome();
  return environment;
}

}  // namespace ferrolan_term
