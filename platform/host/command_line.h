#pragma once
// The PC's command line: the settings file, the environment and the options,
// through the rows of settingRows().
#include <string>
#include <vector>

#include "platform/settings.h"

namespace pc {

// The settings file first (its bad lines become notes), then environment
// variables over it, then the options over them. Throws SettingsError for an
// unknown option or an odd value of a variable or an option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const EnvironmentLookup& environment);

}  // namespace pc
