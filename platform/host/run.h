#pragma once
// Running a whole PC: power on, a host, the first program, power off.
#include <string>

#include "platform/host/host_error.h"
#include "platform/settings.h"

namespace pc {

// Headless or windowed as the settings say; returns the PC's exit status.
int runPc(const Settings& settings, const std::string& firstProgramId, const std::string& arguments);

// The windowed PC (SDL2). Throws HostError when no window can be opened.
int runWindowed(const Settings& settings, const std::string& firstProgramId, const std::string& arguments);

}  // namespace pc
