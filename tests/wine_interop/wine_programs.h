// How the wine-labelled tests find and run the programs of the Windows build: the build
// folder comes from FERROLAN_WINDOWS_BINARY_DIR, Wine's prefix is the folder "wine" in
// it unless WINEPREFIX names another, and the probes print lines keyed by their first word.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace wine_testing {

inline const char* const kWine = "/usr/lib/wine/wine64";
inline constexpr int kWineGuardMs = 90000;  // a first start of Wine in a fresh prefix is slow

// A program of the Windows build, by its folder and name ("tools/tls_probe", "tls_probe").
inline std::filesystem::path windowsProgram(const std::string& folder, const std::string& name) {
  return std::filesystem::path(FERROLAN_WINDOWS_BINARY_DIR) / folder / (name + ".exe");
}

// Why the program cannot run under Wine here (for GTEST_SKIP), or empty once Wine's
// environment is set for it: its prefix, no debug output, no Mono or Gecko prompts, and
// a UTF-8 locale, so that arguments and file names beyond ASCII reach Windows whole.
inline std::string wineUnavailable(const std::filesystem::path& program) {
  if (!std::filesystem::exists(kWine)) return std::string("no Wine (") + kWine + ")";
  if (!std::filesystem::exists(program))
    return "no " + program.string() + " (build the Windows preset's " + program.stem().string() + " first)";
  if (::getenv("WINEPREFIX") == nullptr)
    ::setenv("WINEPREFIX", (std::filesystem::path(FERROLAN_WINDOWS_BINARY_DIR) / "wine").c_str(), 1);
  ::setenv("WINEDEBUG", "-all", 0);
  ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  return "";
}

// A Linux path as the Windows programs under Wine name it (drive Z: is the root).
inline std::string windowsPath(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// A probe's lines by their first word ("own", "peer", "outcome", ...), without the
// carriage returns of the Windows console.
inline std::map<std::string, std::string> probeLines(const std::filesystem::path& output) {
  std::map<std::string, std::string> lines;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    auto space = line.find(' ');
    if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
  }
  return lines;
}

}  // namespace wine_testing
