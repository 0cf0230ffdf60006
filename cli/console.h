// Standard output and standard error as every command writes them, from its main
// loop and from engine threads alike: whole lines under one lock, a question left
// open at the end of a line, and on a terminal one status line (a progress bar)
// that is redrawn in place and cleared before any other line is written.
#pragma once

#include <string>

namespace ferrolan_cli {

enum class Stream { output, error };

// One line with its line feed, flushed.
void printLine(Stream stream, const std::string& line);
// Text without a line feed that waits for the user's answer (on standard error).
void printQuestion(const std::string& text);
// The user answered (the terminal moved to a new line with the answer).
void questionAnswered();
// Redraws the status line on the stream (meant for a terminal).
void showStatus(Stream stream, const std::string& text);
// Clears the status line when one is showing.
void clearStatus();

}  // namespace ferrolan_cli
