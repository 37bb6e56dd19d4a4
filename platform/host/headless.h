#pragma once
// The headless host: no window, no audio device; an input script drives the
// keyboard and the pointer and takes captures, in virtual time.
#include <string>

#include "platform/settings.h"

namespace pc {

// Powers on, attaches the headless host with settings.script (a file) or
// settings.scriptText (the script itself), runs the program, powers off and
// returns its status (0 after the script's `end`). A bad script throws
// HostError (status 2) before anything runs.
int runHeadless(const Settings& settings, const std::string& firstProgramId,
                const std::string& arguments = "");

}  // namespace pc
