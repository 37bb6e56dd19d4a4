#pragma once
// The PC's settings file: "name = value" lines of an INI file, read with
// inih, so that a game started from the desktop's menu (which passes no
// options) can still be set up. What each name means is the option table's
// business; this unit only finds, reads and writes the file.
#include <string>
#include <vector>

#include "platform/settings.h"

namespace pc {

// $XDG_CONFIG_HOME/nebula-run/settings.conf, else ~/.config/nebula-run/...;
// empty when neither variable gives a place.
std::string settingsFilePath(const EnvironmentLookup& environment);

struct SettingsFileEntry {
  int line;
  std::string name;
  std::string value;
};

struct SettingsFileProblem {
  int line;  // 0: the file as a whole
  std::string text;
};

struct SettingsFileContents {
  std::vector<SettingsFileEntry> entries;    // in the order of the file
  std::vector<SettingsFileProblem> problems;  // lines that are no setting
};

// A missing file is no entries and no problems.
SettingsFileContents readSettingsFile(const std::string& path);
// The same, from text (tests).
SettingsFileContents parseSettingsText(const std::string& text);

// Writes `text` to `path`, making its directories, only when there is no
// such file yet. Returns false with a reason when it cannot; a file that is
// already there is success and left as it is.
bool writeSettingsFileOnce(const std::string& path, const std::string& text, std::string& reason);

}  // namespace pc
