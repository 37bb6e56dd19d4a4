#pragma once
// DOS console output (standard output of a program): shown on the screen at
// the text cursor, unless the command interpreter redirected it to nul.
#include <string>

namespace pc {

void consoleWrite(const std::string& text);  // "\r\n" or "\n" end a line
void setConsoleToNul(bool toNul);
bool consoleToNul();

}  // namespace pc
