// Ferrolan: the launcher starts it with standard input and output on pipes and speaks
// JSON-RPC to it, one message a line. No command-line arguments are read.
#include "plugin/localsend_plugin.h"
#include "plugin/process_setup.h"

int main() {
  localsend::prepareProcess();
  int code = 0;
  {
    localsend::LocalSendPlugin plugin;
    code = plugin.run();
  }
  return code;
}
