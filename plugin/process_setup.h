// What the process needs from the system before the plug-in object is made.
// On POSIX systems a reader that goes away must not end the process: writes to a
// closed pipe or socket then fail with an error instead of raising SIGPIPE.
#pragma once

namespace localsend {

// Called once at the start of main, before any thread is started.
void prepareProcess();

}  // namespace localsend
