// What "ferrolan-cli receive" prints for a person at a terminal: who asks, the file
// names and sizes, the progress line, and where the files went. Pure functions of
// the engine's records, so a table test can feed any of them; the JSON lines for
// scripts are in event_lines.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/receive/receiver_records.h"

namespace ferrolan_cli {

// What the receiver is once it listens, for the first lines it prints.
struct ListeningFacts {
  std::string alias;
  int port = 0;
  int askedPort = 0;  // the preferred one; another port means it was taken
  std::vector<std::string> addresses;
  std::string fingerprint;
  std::string folder;
  bool announced = false;  // the discovery runs on at least one network
  bool pin = false;
  enum class Answer { accept, ask, decline, trusted } answer = Answer::ask;
};

std::vector<std::string> listeningLines(const ListeningFacts& facts);
// "Tester (Linux desktop) wants to send 2 files, 9 B:" and one line per file (up to
// 20, then how many more).
std::vector<std::string> requestLines(const localsend::IncomingRequest& request);
// The question asked on the terminal after the request lines.
std::string promptText();
// Why a request was declined without asking.
std::string declinedWithoutTerminal(const localsend::IncomingRequest& request);
// Why an offer was declined under --accept-trusted, and how to trust its sender when
// it proved a certificate.
std::string declinedUntrusted(const localsend::Offer& offer);
// What the sender of such an offer is answered.
inline constexpr const char* kOnlyTrustedMessage = "this device accepts files and texts only from devices it trusts";
// The text's first 100 lines, then how many more there were.
std::vector<std::string> textLines(const localsend::TextMessage& text);
// The progress line and, after it, which file of how many.
std::string receiveProgressLine(const localsend::ReceiveProgress& progress, double speed,
                                std::optional<std::uint64_t> secondsLeft);
// What became of a session, the saved files (up to 20) with their full paths.
std::vector<std::string> outcomeLines(const localsend::ReceiveOutcome& outcome);

// "1 file", "2 files".
std::string filesText(std::uint64_t count);

}  // namespace ferrolan_cli
