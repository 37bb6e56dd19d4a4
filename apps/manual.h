#pragma once
// The manual page nebula-run(6), made by the build from the table of
// settings (platform/settings.h), the window's keys and the gamepad's map.
#include <string>

namespace apps {

// The page in man(7) macros; `docDir` is where the documentation is
// installed (/usr/share/doc/nebula-run).
std::string manualPage(const std::string& docDir);

// What --version prints: "starter (Nebula Run) 0.1.0 (git 1a2b3c4)".
std::string versionText(const std::string& programName);

}  // namespace apps
