// The subcommands of ferrolan-cli. Each takes the arguments after its name and
// gives the process exit code; main.cpp holds the table that dispatches to them,
// so a new subcommand is one more entry there and one more file here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrolan_cli {

using Arguments = std::vector<std::string>;

// Exit codes shared by the subcommands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// A send to a named device found none or several devices of that name.
inline constexpr int kExitNoSingleDevice = 3;

// Prints "ferrolan-cli: " and the message on standard error; gives code.
int fail(const std::string& message, int code = kExitFailed);
// The same line without ending the command.
void warn(const std::string& message);

// The words of a command that takes no options ("--" ends the options as ever); false
// with the sentence to print for the first option given.
bool wordsOnly(const Arguments& arguments, std::vector<std::string>* words, std::string* error);

int runReceive(const Arguments& arguments);
const char* receiveHelp();
int runTrust(const Arguments& arguments);
const char* trustHelp();

}  // namespace ferrolan_cli
