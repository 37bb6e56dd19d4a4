#pragma once
// Running a whole PC: power on, a host, the first program, power off.
#include <stdexcept>
#include <string>

#include "platform/settings.h"

namespace pc {

// A host that cannot start (no display, a bad script). status() is the exit
// status to give: 2 for bad input, 1 otherwise.
class HostError : public std::runtime_error {
 public:
  HostError(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Headless or windowed as the settings say; returns the PC's exit status.
int runPc(const Settings& settings, const std::string& firstProgramId, const std::string& arguments);

// The windowed PC (SDL2). Throws HostError when no window can be opened.
int runWindowed(const Settings& settings, const std::string& firstProgramId, const std::string& arguments);

}  // namespace pc
