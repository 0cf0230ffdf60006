// Program entry on Windows: Winsock 2.2 is started before anything else, and cleaned up
// when the process exits after the plug-in is gone. A Winsock that cannot start ends the
// process with exit code 1 before any plug-in object is made or any input is read.
#include <winsock2.h>

#include <cstdlib>

#include "plugin/process_setup.h"
#include "base/standard_streams.h"

namespace localsend {
namespace {

void cleanUpWinsock() { ::WSACleanup(); }

}  // namespace

void prepareProcess() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    base::writeStandardError("localsend: WSAStartup failed\n");
    std::exit(1);
  }
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    ::WSACleanup();
    base::writeStandardError("localsend: WSAStartup failed\n");
    std::exit(1);
  }
  std::atexit(cleanUpWinsock);
}

}  // namespace localsend
