#pragma once
// The PC's settings file: "name = value" lines of an INI file, read with
// inih, so that a game started from the desktop's menu (which passes no
// options) can still be set up. What each name means is the option table's
// business; this unit only finds, reads and writes the file.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace pc {

// $XDG_CONFIG_HOME/nebula-run/settings.conf, else ~/.config/nebula-run/...;
// empty when neither variable gives a place.
std::string settingsFilePath(const EnvironmentLookup& environment);

// The user's folder of a kind ("PICTURES", "VIDEOS") as xdg-user-dirs
// names it in $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures, ~/Videos;
// empty without a home.
// A user-dirs.dirs that is no regular file or larger than
// kUserDirsMostBytes is not read (a note says so).
std::string userDirectory(const std::string& kind, const EnvironmentLookup& environment);
inline constexpr std::size_t kUserDirsMostBytes = 64 * 1024;
// The folder of KIND that the text of a user-dirs.dirs names; empty for none.
std::string userDirectoryIn(const std::string& text, const std::string& kind, const std::string& home);

struct SettingsFileEntry {
  int line;
  std::string name;
  std::string value;
};

struct SettingsFileProblem {
  int line;  // 0: the file as a whole
  std::string text;
};

// The file is refused whole above this size (it is a few hundred bytes as
// the template writes it), and at most this many of its lines are named.
inline constexpr std::size_t kSettingsFileMostBytes = 1024 * 1024;
inline constexpr std::size_t kSettingsFileMostNotes = 30;

struct SettingsFileContents {
  std::vector<SettingsFileEntry> entries;    // in the order of the file
  std::vector<SettingsFileProblem> problems;  // the first lines that are no setting, in order
  std::size_t unlistedProblems = 0;           // those past kSettingsFileMostNotes
};

// A missing file is no entries and no problems; a file that is not a
// regular file, or larger than kSettingsFileMostBytes, is one problem (line
// 0). Nothing blocks: FIFOs and devices are not opened.
SettingsFileContents readSettingsFile(const std::string& path);
// The same, from text (tests).
SettingsFileContents parseSettingsText(const std::string& text);

// Why a file named in the settings file cannot be read (input) or written
// (output) by the run, without opening it; empty when it can.
std::string inputFileProblem(const std::string& path);
std::string outputFileProblem(const std::string& path);

// Writes `text` to `path`, making its directories, only when there is no
// such file yet. Returns false with a reason when it cannot; a file that is
// already there is success and left as it is.
bool writeSettingsFileOnce(const std::string& path, const std::string& text, std::string& reason);

}  // namespace pc
