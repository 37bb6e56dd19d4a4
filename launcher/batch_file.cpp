/*
 * Builds the DOS batch that runs the game between loading and unloading a music driver, and writes
 * it out line by line.
 */
#include "launcher/batch_file.h"

#include "platform/dos/files.h"
#include "platform/vtime.h"

namespace launcher {

std::vector<std::string> batchFileLines(const std::string& driverOption) {
  const bool sbmidi = driverOption == "1";
  const bool sb122old = driverOption == "2";
  // errorlevel 1 is true for 1 and above, and then the load is jumped over. Option "1" gives seven
  // lines in all, an unknown option five.
  std::vector<std::string> lines = {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi"};
  if (sbmidi) lines.emplace_back("sbmidi >nul");
  if (sb122old) lines.emplace_back("sb122old >nul");
  lines.emplace_back(":skipsbmidi");
  lines.emplace_back("menu");
  if (sbmidi) lines.emplace_back("sbmidi /u >nul");
  if (sb122old) lines.emplace_back("sb122old /u >nul");
  return lines;
}

void writeBatchFile(const std::string& driverOption) {
  pc::openTextOutput(kBatchFileName, 1);
  for (const std::string& line : batchFileLines(driverOption)) {
    pc::statement(1);  // the driverOption test in front of the line
    pc::writeLine(1, line);
  }
  pc::closeFile(1);
}

}  // namespace launcher
