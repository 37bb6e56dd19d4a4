#pragma once
// The driver batch file "kartu.bat": loads the chosen resident MIDI driver
// around the game when the driver test passes, and unloads it afterwards.
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* kBatchFileName = "kartu.bat";

// The lines for a driverOption: "1" SBMIDI, "2" sb122old, anything else none.
std::vector<std::string> batchFileLines(const std::string& driverOption);

// Creates (or empties) "kartu.bat" under file number 1 and writes its lines.
void writeBatchFile(const std::string& driverOption);

}  // namespace launcher
