/*
 * Ignores SIGPIPE for the whole process, threads started later included.
 */
#include <csignal>

#include "plugin/process_setup.h"

namespace localsend {

void prepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace localsend
