// How long a query takes while the plug-in is still counting the files the user chose:
// a tree of 100,000 files is handed over as chosen files, and the rows are asked for
// again and again until the count is shown. The reference is the same query with a
// typed text, which needs no count, measured in the same run.
// Prints query_ms_idle (median of the reference), query_ms_first_during_count (the
// first query after the files were chosen, which waits up to 150 ms for the count),
// query_ms_during_count (median of the queries while the count runs) and
// query_ms_during_count_max, plus count_ms (until the rows showed the count).
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/query_during_count
// Run as root it drops the page cache first, so the tree is counted cold.
// No network is used: FERROLAN_INTERFACES is set to the empty text here.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin/localsend_plugin.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Plugin : localsend::LocalSendPlugin {
  using LocalSendPlugin::dataDir;
  using LocalSendPlugin::locale;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The payload row's subtitle says "Counting…" until the count is there.
bool stillCounting(const base::Json& result) {
  for (const base::Json& row : result.get("items").items()) {
    if (row.get("id").str() == "payload") return row.get("subtitle").str().find("Counting") != std::string::npos;
  }
  return false;
}

}  // namespace

int main() {
  testing_support::TempFolder scratch;
  ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
  ::setenv("FERROLAN_INTERFACES", "", 1);
  ::unsetenv("DISPLAY");

  const fs::path tree = scratch / "tree";
  for (int folder = 0; folder < 100; ++folder) {
    const fs::path dir = tree / ("d" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < 1000; ++file) std::ofstream(dir / ("f" + std::to_string(file))) << "x";
  }

  // The plug-in writes its notifications to standard output; the figures go to the real one.
  std::fflush(stdout);
  const int figures = ::dup(STDOUT_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(nowhere, STDOUT_FILENO);

  double idle = 0, first = 0, during = 0, worst = 0, counted = 0;
  {
    Plugin plugin;
    plugin.dataDir = (scratch / "data").string();
    plugin.locale = "en";
    plugin.initialized();
    rendalo::Query query;
    query.keyword = "ls";

    std::vector<double> reference;
    query.text = "a typed text";
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      plugin.queryResult(query);
      reference.push_back(millisecondsSince(start));
    }
    idle = median(reference);

    // A cold tree makes the count slow, as on a machine that has not looked at it yet.
    ::sync();
    if (std::FILE* caches = std::fopen("/proc/sys/vm/drop_caches", "w")) {
      std::fputs("3", caches);
      std::fclose(caches);
    }
    rendalo::Action choose;
    choose.trigger = "files";
    choose.files = {tree.string()};
    plugin.action(choose);
    query.text.clear();
    const auto chosen = Clock::now();
    std::vector<double> samples;
    for (int i = 0; i < 1000; ++i) {
      const auto start = Clock::now();
      base::Json result = plugin.queryResult(query);
      const double took = millisecondsSince(start);
      if (i == 0) {
        first = took;
      } else {
        samples.push_back(took);
      }
      if (!stillCounting(result)) break;
    }
    counted = millisecondsSince(chosen);
    during = median(samples);
    worst = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  }

  std::fflush(stdout);
  ::dup2(figures, STDOUT_FILENO);
  std::printf("query_ms_idle: %.2f\n", idle);
  std::printf("query_ms_first_during_count: %.2f\n", first);
  std::printf("query_ms_during_count: %.2f\n", during);
  std::printf("query_ms_during_count_max: %.2f\n", worst);
  std::printf("count_ms: %.1f\n", counted);
  return 0;
}
