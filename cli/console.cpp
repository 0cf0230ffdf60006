#include "cli/console.h"

#include <cstdio>
#include <mutex>

namespace ferrolan_cli {
namespace {

std::mutex outputLock;  // guards both streams and the two marks below
std::FILE* statusShownOn = nullptr;
std::string statusShown;  // what the status line says now, so an unchanged one is not redrawn
bool questionOpen = false;

std::FILE* fileOf(Stream stream) { return stream == Stream::output ? stdout : stderr; }

// Under the lock: a status line is wiped; an open question gets its own line.
void makeRoomLocked() {
  if (statusShownOn) {
    std::fputs("\r\x1b[K", statusShownOn);
    std::fflush(statusShownOn);
    statusShownOn = nullptr;
  }
  if (questionOpen) {
    std::fputc('\n', stderr);
    questionOpen = false;
  }
}

}  // namespace

void printLine(Stream stream, const std::string& line) {
  std::lock_guard<std::mutex> lock(outputLock);
  makeRoomLocked();
  std::FILE* file = fileOf(stream);
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

void printQuestion(const std::string& text) {
  std::lock_guard<std::mutex> lock(outputLock);
  makeRoomLocked();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  questionOpen = true;
}

void questionAnswered() {
  std::lock_guard<std::mutex> lock(outputLock);
  questionOpen = false;
}

void showStatus(Stream stream, const std::string& text) {
  std::lock_guard<std::mutex> lock(outputLock);
  if (questionOpen) return;  // the answer is being typed on that line
  std::FILE* file = fileOf(stream);
  if (statusShownOn == file && statusShown == text) return;
  std::fputs(("\r" + text + "\x1b[K").c_str(), file);
  std::fflush(file);
  statusShownOn = file;
  statusShown = text;
}

void clearStatus() {
  std::lock_guard<std::mutex> lock(outputLock);
  if (!statusShownOn) return;
  std::fputs("\r\x1b[K", statusShownOn);
  std::fflush(statusShownOn);
  statusShownOn = nullptr;
}

}  // namespace ferrolan_cli
