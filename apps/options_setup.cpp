#include "apps/options_setup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/settings.h"
#include "platform/host/command_line.h"
#include "platform/host/settings_file.h"
#include "platform/sound/synth.h"

#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/options_fields.h"
#include "formats/replace_file.h"
#include "platform/notes.h"

namespace apps {
namespace {

// The settings of the settings file that a player chooses in setup.
constexpr const char* kSetupSettings[] = {"scale",    "fullscreen",    "volume",           "soundfont",
                                          "renderer", "gamepad-speed", "gamepad-dead-zone"};

const pc::SettingRow* setupSetting(const std::string& name) {
  for (const char* known : kSetupSettings)
    if (name == known) return pc::findSetting(known);
  return nullptr;
}

constexpr std::size_t kFields = 12;  // six labels, six values
constexpr std::size_t kLargest = 1 << 20;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word of the player's or the file's, as echoed: control characters
// escaped ("\x1b"), never sent to the terminal raw.
std::string quoted(const std::string& text) { return "\"" + pc::escapeControls(text) + "\""; }

struct Choice {
  const char* value;
  std::vector<const char*> words;  // what a player may type for it
  const char* meaning;
};

struct ValueInfo {
  OptionsValue public_;
  std::vector<Choice> choices;
  const char* otherMeaning;  // any value not among the choices
};

const std::vector<ValueInfo>& table() {
  static const std::vector<ValueInfo> values = {
      {{"stars", "on, off"},
       {{"on", {"on"}, "the starfield is drawn during play"}, {"off", {"off"}, "no stars"}},
       "no stars (only \"on\" draws them)"},
      {{"music", "on, off"},
       {{"on", {"on"}, "music through the MIDI driver"}, {"off", {"off"}, "silent: the game starts without a driver"}},
       "neither on nor off: starter starts no game and stops with \"File not found\""},
      {{"ship", "alus1.dat ... alus8.dat, or 1-8"},
       {{"alus1.dat", {"alus1.dat", "1"}, "ship 1 of 8"},
        {"alus2.dat", {"alus2.dat", "2"}, "ship 2 of 8"},
        {"alus3.dat", {"alus3.dat", "3"}, "ship 3 of 8"},
        {"alus4.dat", {"alus4.dat", "4"}, "ship 4 of 8"},
        {"alus5.dat", {"alus5.dat", "5"}, "ship 5 of 8"},
        {"alus6.dat", {"alus6.dat", "6"}, "ship 6 of 8"},
        {"alus7.dat", {"alus7.dat", "7"}, "ship 7 of 8"},
        {"alus8.dat", {"alus8.dat", "8"}, "ship 8 of 8"}},
       "not one of the eight ships: it is shown, but neither moves nor shoots"},
      {{"difficulty", "helppo, normaali, vaikea, hullu (or easy, normal, hard, crazy)"},
       {{"helppo", {"helppo", "easy"}, "easy"},
        {"normaali", {"normaali", "normal"}, "normal"},
        {"vaikea", {"vaikea", "hard"}, "hard"},
        {"hullu", {"hullu", "crazy"}, "crazy"}},
       "none of the four: hits do no damage and enemy shots hang in the air"},
      {{"driver", "1 or gm (General MIDI), 2 or fm (the FM chip)"},
       {{"1", {"1", "gm", "general-midi", "midi", "sbmidi"}, "General MIDI on FluidSynth (sbmidi)"},
        {"2", {"2", "fm", "opl3", "sb122old"}, "the sound card's FM chip (sb122old)"}},
       "no MIDI driver: the game runs without music"},
  };
  return values;
}

const ValueInfo* findValue(const std::string& name) {
  const std::string wanted = lower(name);
  for (const ValueInfo& v : table())
    if (wanted == v.public_.name || (wanted == "level" && std::string(v.public_.name) == "difficulty")) return &v;
  return nullptr;
}

std::size_t fieldOf(const std::string& name) {
  const auto& values = table();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (name == values[i].public_.name) return 2 * i + 1;
  return 0;
}

std::string systemError(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

std::string optionsPath(const std::string& dir);

// The fields the game would read, checked to be one to a line; `what`
// says what was being done, for the message.
std::vector<formats::PlacedOptionsField> checkedFields(const std::string& bytes) {
  std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(bytes, kFields);
  if (fields.size() < kFields) {
    const bool lfOnly = bytes.find('\r') == std::string::npos && bytes.find('\n') != std::string::npos;
    throw SetupError("options.dat has " + std::to_string(fields.size()) +
                         " of its twelve fields (the game stops with \"Input past end of file\"" +
                         (lfOnly ? ", and its lines end in LF alone" : "") +
                         "); put back its twelve lines, one label or value each",
                     1);
  }
  for (const formats::PlacedOptionsField& f : fields) {
    if (!f.field.endsLine) {
      throw SetupError("options.dat, line " + std::to_string(f.line) +
                           ": a comma splits the line into two fields, so every later value is read "
                           "one place off; put the line's text in double quotes",
                       1);
    }
  }
  return fields;
}

void showValues(const std::string& bytes, const std::string& dir, bool numbered, std::ostream& out) {
  std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(bytes, kFields);
  out << "options.dat in " << pc::escapeControls(dir) << ":\n";
  const auto& values = table();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const char* name = values[i].public_.name;
    const std::size_t at = 2 * i + 1;
    if (numbered) out << "  " << (i + 1) << ")";
    out << "  " << std::left << std::setw(12) << name;
    if (at >= fields.size()) {
      out << "(missing)\n";
      continue;
    }
    const std::string& text = fields[at].field.text;
    out << std::setw(11) << pc::escapeControls(text) << valueMeaning(name, text) << "\n";
  }
  if (fields.size() == kFields)
    out << (numbered ? "     " : "") << "  (not used)  " << pc::escapeControls(fields[11].field.text) << "\n";
  try {
    checkedFields(bytes);
  } catch (const SetupError& problem) {
    out << "Note: " << pc::escapeControls(problem.what()) << "\n";
  }
}

void usage(std::ostream& out) {
  out << "usage: setup [NAME VALUE]...\n"
         "       setup --reset | --help | --version\n"
         "Shows the values of options.dat in the game directory, or changes them by name:\n";
  for (const ValueInfo& v : table()) out << "  " << std::left << std::setw(12) << v.public_.name << v.public_.accepted << "\n";
  out << "and the settings of the PC's settings file that a player chooses:\n";
  for (const char* name : kSetupSettings) {
    const pc::SettingRow* row = pc::findSetting(name);
    out << "  " << std::left << std::setw(19) << name
        << (row->argument ? row->argument : "on, off") << " (default: "
        << (*row->defaultValue ? row->defaultValue : "none") << ")\n";
  }
  out << "(\"default\" puts a setting back to its default.)\n"
         "Without arguments on a terminal it is a menu. Example:\n"
         "  setup ship alus5.dat difficulty vaikea music on driver fm scale 3 volume 80\n"
         "--reset puts back the shipped options.dat (asking first on a terminal). A file whose\n"
         "lines end in LF alone is written back with CR LF at any change.\n";
}

// Two setups at once would each write their own change over the other's:
// one at a time holds options.dat's folder while it reads, checks and
// writes; the next waits a little, then gives up.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw SetupError(systemError("cannot open " + dir), 1);
    for (int wait = 0; wait < kWaits; ++wait) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        const std::string why = systemError("cannot lock " + dir);
        ::close(fd_);
        throw SetupError(why, 1);
      }
      const timespec pause{0, 50'000'000};
      ::nanosleep(&pause, nullptr);
    }
    ::close(fd_);
    throw SetupError("another setup is changing options.dat in " + dir + "; try again when it has ended", 1);
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  static constexpr int kWaits = 60;  // 3 s
  int fd_ = -1;
};

// New files a setup killed before its rename left behind
// (options.dat.~setupPID-N, in any case of the name): those of processes
// that are gone.
void removeStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = "options.dat.~setup";
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (lower(name.substr(0, prefix.size())) != prefix) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlink((dir + "/" + name).c_str());
}

// The installed game's player folder may not be there before the first
// change; no one else may write in what is made.
void makeFolders(const std::string& dir) {
  std::string failed;
  if (!formats::makeFolders(dir, 0700, failed)) throw SetupError(systemError("cannot make " + failed), 1);
}

void save(const std::string& dir, const std::string& bytes, const std::string& linkTarget, std::ostream& out) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) makeFolders(dir);
  writeOptionsDat(dir, bytes);
  if (!linkTarget.empty())
    out << "options.dat was a link to " << pc::escapeControls(linkTarget) << "; it is now a file of its own, and "
        << pc::escapeControls(linkTarget) << " is as it was\n";
}

// Where setup works: the game directory, or for the installed game the
// player's folder over the shipped one; and the settings file.
struct Place {
  std::string dir;
  std::string shipped;
  std::string settingsFile;
};

// A player's word for a setting as the settings file holds it: on and off
// for a flag, "default" for the default (an empty value).
std::string settingText(const pc::SettingRow& row, const std::string& word) {
  const std::string lowered = lower(word);
  if (lowered == "default") return "";
  if (row.type == pc::SettingType::flag) {
    if (lowered == "on" || lowered == "yes" || lowered == "true") return "1";
    if (lowered == "off" || lowered == "no" || lowered == "false") return "0";
  }
  return row.type == pc::SettingType::choice ? lowered : word;
}

// As the PC checks the value when it reads the file; a soundfont must be
// one, since the PC would only say so at the next start.
void checkSetting(const pc::SettingRow& row, const std::string& value) {
  if (value.empty()) return;
  if (value.find_first_of("\r\n") != std::string::npos)
    throw SetupError(quoted(value) + " cannot stand as a value of the settings file", 2);
  if (std::string problem = pc::settingValueProblem(row, value); !problem.empty()) throw SetupError(problem, 2);
  if (std::string(row.name) == "soundfont") {
    struct stat st {};
    if (::stat(value.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw SetupError("soundfont: " + quoted(value) + " is not a file", 2);
    if (std::string problem = pc::sound::soundfontProblem(value); !problem.empty())
      throw SetupError("soundfont: " + value + " " + problem, 2);
  }
}

void showSettings(const Place& place, std::ostream& out) {
  if (place.settingsFile.empty()) return;
  const pc::SettingsFileContents contents = pc::readSettingsFile(place.settingsFile);
  out << "settings in " << place.settingsFile << ":\n";
  for (const char* name : kSetupSettings) {
    const pc::SettingRow* row = pc::findSetting(name);
    std::string value;
    for (const pc::SettingsFileEntry& entry : contents.entries)
      if (row->fileKey && entry.name == row->fileKey) value = entry.value;
    if (value.empty()) value = *row->defaultValue ? std::string(row->defaultValue) + " (default)" : "(default)";
    out << "  " << std::left << std::setw(19) << name << std::setw(16) << value << row->help << "\n";
  }
  for (const pc::SettingsFileProblem& problem : contents.problems)
    out << "Note: " << (problem.line ? "line " + std::to_string(problem.line) + ": " : std::string()) << problem.text
        << "\n";
}

void saveSettings(const Place& place, const std::vector<std::pair<std::string, std::string>>& settings) {
  if (settings.empty()) return;
  if (place.settingsFile.empty())
    throw SetupError("no settings file here (no HOME or XDG_CONFIG_HOME to keep it in)", 1);
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& [name, value] : settings) lines.emplace_back(pc::findSetting(name)->fileKey, value);
  std::string reason;
  if (!pc::setSettingsFileValues(place.settingsFile, lines, reason)) throw SetupError(reason, 1);
}

// options.dat as the game finds it; a file of LF lines read as CR LF.
struct Current {
  std::string bytes;
  std::string linkTarget;
  bool lfOnly = false;
};

Current readCurrent(const Place& place) {
  Current current;
  struct stat st {};
  const bool own =
      place.shipped.empty() || ::lstat(optionsPath(place.dir).c_str(), &st) == 0 || errno != ENOENT;
  current.bytes = own ? readOptionsDat(place.dir, &current.linkTarget) : readOptionsDat(place.shipped);
  if (auto fixed = withCrLfLines(current.bytes)) {
    current.bytes = *fixed;
    current.lfOnly = true;
  }
  return current;
}

void noteLfOnly(const Current& current, std::ostream& out) {
  if (current.lfOnly)
    out << "Note: options.dat's lines end in LF alone, which the game reads as one field (\"Input past end of "
           "file\"); any change (even to the value a line has) writes them with CR LF\n";
}

// The changes made to the file as it is now, read again under the lock so
// that another setup's change in between stays; written when they change it
// (an LF file always: it is written with CR LF). The new bytes.
std::string applyChanges(const Place& place, const std::vector<std::pair<std::string, std::string>>& changes,
                         std::ostream& out) {
  struct stat st {};
  if (::stat(place.dir.c_str(), &st) != 0 && errno == ENOENT) makeFolders(place.dir);
  FolderLock lock(place.dir);
  removeStaleTemporaries(place.dir);
  const Current current = readCurrent(place);
  const std::string changed = withValues(current.bytes, changes);
  if (changed != current.bytes || current.lfOnly) save(place.dir, changed, current.linkTarget, out);
  if (current.lfOnly) out << "options.dat's lines ended in LF alone; they end in CR LF now, as the game reads them\n";
  return changed;
}

int menu(const Place& place, const Current& current, std::istream& in, std::ostream& out) {
  std::string bytes = current.bytes;
  checkedFields(bytes);  // a file the menu cannot change is said at once
  noteLfOnly(current, out);
  std::vector<std::pair<std::string, std::string>> changes;
  const auto& values = table();
  for (;;) {
    showValues(bytes, place.dir, true, out);
    out << "Change which (1-" << values.size() << ")? Enter saves and ends, q ends without saving: " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      out << "\nNothing saved.\n";
      return 0;
    }
    line = lower(line);
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty()) {
      if (bytes == current.bytes && !current.lfOnly) {
        out << "Nothing changed.\n";
      } else {
        applyChanges(place, changes, out);
        out << "Saved.\n";
      }
      return 0;
    }
    if (line == "q") {
      out << "Nothing saved.\n";
      return 0;
    }
    const ValueInfo* chosen = nullptr;
    if (line.size() == 1 && line[0] >= '1' && line[0] < static_cast<char>('1' + values.size())) {
      chosen = &values[static_cast<std::size_t>(line[0] - '1')];
    } else {
      chosen = findValue(line);
    }
    if (!chosen) {
      out << quoted(line) << " is none of them.\n";
      continue;
    }
    for (;;) {
      out << chosen->public_.name << " (" << chosen->public_.accepted << "; Enter keeps it): " << std::flush;
      std::string word;
      if (!std::getline(in, word)) break;
      word.erase(0, word.find_first_not_of(" \t"));
      word.erase(word.find_last_not_of(" \t\r") + 1);
      if (word.empty()) break;
      if (auto value = canonicalValue(chosen->public_.name, word)) {
        bytes = withValues(bytes, {{chosen->public_.name, *value}});
        changes.emplace_back(chosen->public_.name, *value);
        break;
      }
      out << quoted(word) << " is not a " << chosen->public_.name << " the game takes.\n";
    }
  }
}

// The shipped options.dat again. In the installed game the player's copy
// goes and the shipped one shows through.
int reset(const Place& place, bool interactive, std::istream& in, std::ostream& out) {
  if (interactive) {
    out << "Put back the shipped options.dat in " << place.dir << "? The values now in it are lost. [y/N] "
        << std::flush;
    std::string answer;
    std::getline(in, answer);
    answer = lower(answer);
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t\r") + 1);
    if (answer != "y" && answer != "yes") {
      out << "Nothing changed.\n";
      return 0;
    }
  }
  struct stat st {};
  if (!place.shipped.empty()) {
    if (::stat(place.dir.c_str(), &st) == 0) {
      FolderLock lock(place.dir);
      removeStaleTemporaries(place.dir);
      const std::string path = optionsPath(place.dir);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw SetupError(systemError("cannot remove " + path) + "; it is as it was", 1);
    }
  } else {
    if (::stat(place.dir.c_str(), &st) != 0) throw SetupError(systemError("cannot look at " + place.dir), 1);
    FolderLock lock(place.dir);
    removeStaleTemporaries(place.dir);
    save(place.dir, shippedOptionsDat(), "", out);
  }
  out << "options.dat is the shipped one again.\n";
  showValues(readCurrent(place).bytes, place.dir, false, out);
  return 0;
}

}  // namespace

std::optional<std::string> withCrLfLines(const std::string& bytes) {
  if (bytes.find('\r') != std::string::npos || bytes.find('\n') == std::string::npos) return std::nullopt;
  std::string fixed;
  fixed.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    if (c == '\n') fixed += '\r';
    fixed += c;
  }
  const std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(fixed, kFields);
  if (fields.size() < kFields) return std::nullopt;
  for (const formats::PlacedOptionsField& f : fields)
    if (!f.field.endsLine) return std::nullopt;
  return fixed;
}

const std::vector<OptionsValue>& optionsValues() {
  static const std::vector<OptionsValue> values = [] {
    std::vector<OptionsValue> list;
    for (const ValueInfo& v : table()) list.push_back(v.public_);
    return list;
  }();
  return values;
}

std::optional<std::string> canonicalValue(const std::string& name, const std::string& word) {
  const ValueInfo* info = findValue(name);
  if (!info) return std::nullopt;
  const std::string wanted = lower(word);
  for (const Choice& c : info->choices)
    for (const char* w : c.words)
      if (wanted == w) return std::string(c.value);
  return std::nullopt;
}

std::string valueMeaning(const std::string& name, const std::string& value) {
  const ValueInfo* info = findValue(name);
  if (!info) return {};
  // The programs compare letter for letter, so "On" is not "on".
  for (const Choice& c : info->choices)
    if (value == c.value) return c.meaning;
  return info->otherMeaning;
}

std::string withValues(const std::string& bytes, const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<formats::PlacedOptionsField> fields = checkedFields(bytes);
  std::map<std::size_t, std::string> byField;
  for (const auto& [name, value] : changes) {
    const ValueInfo* info = findValue(name);
    if (!info) throw SetupError("no value called " + quoted(name), 2);
    if (value.find_first_of(",\"\r\n") != std::string::npos || value.empty())
      throw SetupError(quoted(value) + " cannot stand as a value of options.dat", 2);
    byField[fieldOf(info->public_.name)] = value;
  }
  // From the end backwards, so that earlier positions stay valid.
  std::string result = bytes;
  for (auto it = byField.rbegin(); it != byField.rend(); ++it) {
    const formats::OptionsField& f = fields[it->first].field;
    result.replace(f.start, f.end - f.start, it->second);
  }
  return result;
}

namespace {

// The entry the game opens as "options.dat": that name, else the first in
// byte order that differs from it only in the case of its letters, as the
// PC's drive matches names; that name when there is none.
std::string optionsPath(const std::string& dir) {
  constexpr const char* kName = "options.dat";
  auto asciiLower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  struct stat st {};
  std::string found = kName;
  if (::lstat((dir + "/" + kName).c_str(), &st) != 0) {
    std::optional<std::string> best;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (asciiLower(name) == kName && (!best || name < *best)) best = name;
    }
    if (best) found = *best;
  }
  return dir + "/" + found;
}

}  // namespace

std::string readOptionsDat(const std::string& dir, std::string* linkTarget) {
  const std::string path = optionsPath(dir);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      throw SetupError("no options.dat in " + dir + ": run setup in the game directory (for the installed game: "
                       "nebula-run setup)", 1);
    throw SetupError(systemError("cannot look at " + path), 1);
  }
  std::string file = path;
  if (S_ISLNK(st.st_mode)) {
    // The game follows a link only while it stays on its drive.
    char* resolved = ::realpath(path.c_str(), nullptr);
    char* home = ::realpath(dir.c_str(), nullptr);
    std::string target = resolved ? resolved : "";
    std::string base = home ? home : "";
    std::free(resolved);
    std::free(home);
    if (target.empty()) throw SetupError("options.dat is a link to nothing (the game says \"File not found\")", 1);
    if (base.empty() || target.compare(0, base.size() + 1, base + "/") != 0)
      throw SetupError("options.dat is a link leading out of the game directory, to " + target +
                           "; the game cannot read it (\"File not found\"), and setup changes only what the game reads",
                       1);
    file = target;
    if (linkTarget) *linkTarget = target;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw SetupError(systemError("cannot open " + path), 1);
  std::string bytes;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw SetupError(path + " is not a regular file", 1);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      throw SetupError(systemError("cannot read " + path), 1);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kLargest) {
      ::close(fd);
      throw SetupError(path + " is larger than 1 MiB: not an options.dat", 1);
    }
  }
  ::close(fd);
  return bytes;
}

void writeOptionsDat(const std::string& dir, const std::string& bytes) {
  const std::string path = optionsPath(dir);
  // The new file keeps the old one's permissions; one that may not be
  // written stays as it is.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0)
    throw SetupError(path + " may not be written (it is read-only)", 1);
  formats::EntryAtName before;
  formats::ReplacingFile file;
  if (!formats::lookAtName(path, before) || !file.begin(path, before, "setup"))
    throw SetupError(systemError("cannot write a new options.dat in " + dir), 1);
  std::string failure;
  if (!file.append(bytes) || !file.finish(formats::ReplacingFile::Sync::All))
    failure = systemError("cannot write " + file.temporaryPath());
  if (failure.empty()) {
    switch (file.place()) {
      case formats::ReplacingFile::Placed::Done: return;
      case formats::ReplacingFile::Placed::Taken:
        file.discard();
        throw SetupError("another program put a new options.dat in place meanwhile; it stays, and nothing is saved", 1);
      case formats::ReplacingFile::Placed::Failed: failure = systemError("cannot put the new options.dat in place"); break;
    }
  }
  file.discard();
  throw SetupError(failure + "; options.dat is as it was", 1);
}

std::vector<SetupChoice> setupChoices(const std::string& dir, const std::string& shipped,
                                      const std::string& settingsFile) {
  const Place place{dir, shipped, settingsFile};
  const Current current = readCurrent(place);
  const std::vector<formats::PlacedOptionsField> fields = checkedFields(current.bytes);
  std::vector<SetupChoice> choices;
  auto add = [&](SetupChoice choice, const std::string& now) {
    auto at = std::find(choice.values.begin(), choice.values.end(), now);
    if (at == choice.values.end()) at = choice.values.insert(choice.values.begin(), now);
    choice.chosen = choice.was = static_cast<std::size_t>(at - choice.values.begin());
    choices.push_back(std::move(choice));
  };
  const char* labels[] = {"Stars", "Music", "Ship", "Difficulty", "MIDI driver"};
  const auto& values = table();
  for (std::size_t i = 0; i < values.size(); ++i) {
    SetupChoice choice{values[i].public_.name, labels[i], {}, 0, 0, false};
    for (const Choice& c : values[i].choices) choice.values.push_back(c.value);
    add(std::move(choice), fields[2 * i + 1].field.text);
  }
  if (settingsFile.empty()) return choices;
  const pc::SettingsFileContents contents = pc::readSettingsFile(settingsFile);
  auto inFile = [&](const pc::SettingRow& row) {
    std::string value = row.defaultValue;
    for (const pc::SettingsFileEntry& entry : contents.entries)
      if (entry.name == row.fileKey && !entry.value.empty()) value = entry.value;
    return value;
  };
  auto numbers = [](int from, int to, int step) {
    std::vector<std::string> list;
    for (int n = from; n <= to; n += step) list.push_back(std::to_string(n));
    return list;
  };
  std::vector<std::string> fonts = {""};
  std::error_code ec;
  for (const std::string& folder : pc::sound::soundfontFolders())
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".sf2" && pc::sound::soundfontProblem(it->path().string()).empty())
        fonts.push_back(it->path().string());
  std::sort(fonts.begin() + 1, fonts.end());
  const std::pair<const char*, std::vector<std::string>> settings[] = {
      {"scale", numbers(0, 8, 1)},           {"fullscreen", {"0", "1"}},
      {"volume", numbers(0, 100, 10)},       {"soundfont", fonts},
      {"renderer", {"auto", "gpu", "software"}},
      {"gamepad-speed", {"40", "80", "120", "160", "240", "320", "480", "640", "960"}},
      {"gamepad-dead-zone", numbers(0, 50, 5)},
  };
  const char* settingLabels[] = {"Window scale", "Full screen", "Volume", "Soundfont", "Renderer", "Pad speed",
                                 "Pad dead zone"};
  for (std::size_t i = 0; i < std::size(settings); ++i) {
    const pc::SettingRow* row = pc::findSetting(settings[i].first);
    add(SetupChoice{row->name, settingLabels[i], settings[i].second, 0, 0, true}, inFile(*row));
  }
  return choices;
}

std::string choiceText(const SetupChoice& choice, const std::string& value) {
  if (choice.name == "ship" && value.size() == 9 && value.compare(0, 4, "alus") == 0)
    return "ship " + value.substr(4, 1) + " of 8";
  if (choice.name == "driver") return value == "1" ? "General MIDI" : value == "2" ? "FM chip" : value;
  if (choice.name == "difficulty") {
    const std::string meaning = valueMeaning("difficulty", value);
    return value + (meaning.size() < 8 ? " (" + meaning + ")" : "");
  }
  if (choice.name == "scale") return value == "0" ? "fit the desktop" : value + " x 320x240";
  if (choice.name == "fullscreen") return value == "1" ? "on" : "off";
  if (choice.name == "volume" || choice.name == "gamepad-dead-zone") return value + " %";
  if (choice.name == "gamepad-speed") return value + " px/s";
  if (choice.name == "soundfont") {
    if (value.empty()) return "the system's";
    const std::size_t slash = value.rfind('/');
    return slash == std::string::npos ? value : value.substr(slash + 1);
  }
  return value;
}

std::string saveSetupChoices(const std::vector<SetupChoice>& choices, const std::string& dir,
                             const std::string& shipped, const std::string& settingsFile) {
  std::vector<std::string> args;
  for (const SetupChoice& choice : choices) {
    if (choice.chosen == choice.was) continue;
    args.push_back(choice.name);
    const std::string& value = choice.values[choice.chosen];
    args.push_back(value.empty() ? "default" : value);
  }
  if (args.empty()) return "";
  std::istringstream in;
  std::ostringstream out, err;
  if (setupMain(args, dir, false, in, out, err, shipped, settingsFile) == 0) return "";
  std::string why = err.str();
  if (why.compare(0, 7, "setup: ") == 0) why.erase(0, 7);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  return why;
}

int setupMain(const std::vector<std::string>& args, const std::string& dir, bool interactive, std::istream& in,
              std::ostream& out, std::ostream& err, const std::string& shipped, const std::string& settingsFile) {
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
    usage(out);
    return 0;
  }
  // A file size limit makes a write fail, which is said, rather than end
  // setup between its new file and the rename.
  std::signal(SIGXFSZ, SIG_IGN);
  const Place place{dir, shipped, settingsFile};
  try {
    if (!args.empty() && args[0] == "--reset") {
      if (args.size() > 1) throw SetupError("--reset takes nothing after it", 2);
      return reset(place, interactive, in, out);
    }
    if (args.size() % 2 != 0) {
      usage(err);
      throw SetupError("a name without a value: " + quoted(args.back()), 2);
    }
    // Every pair is checked before anything is written.
    std::vector<std::pair<std::string, std::string>> changes, settings;
    for (std::size_t i = 0; i < args.size(); i += 2) {
      const ValueInfo* info = findValue(args[i]);
      const pc::SettingRow* row = settingsFile.empty() ? nullptr : setupSetting(lower(args[i]));
      if (!info && row) {
        const std::string value = settingText(*row, args[i + 1]);
        checkSetting(*row, value);
        settings.emplace_back(row->name, value);
        continue;
      }
      if (!info) {
        throw SetupError(quoted(args[i]) + " is none of options.dat's values (stars, music, ship, difficulty, driver)" +
                             (settingsFile.empty() ? std::string()
                                                   : " nor of the settings (scale, fullscreen, volume, soundfont, "
                                                     "renderer, gamepad-speed, gamepad-dead-zone)"),
                         2);
      }
      auto value = canonicalValue(info->public_.name, args[i + 1]);
      if (!value)
        throw SetupError(quoted(args[i + 1]) + " is not a " + info->public_.name + " the game takes: " +
                             info->public_.accepted, 2);
      changes.emplace_back(info->public_.name, *value);
    }
    const Current current = readCurrent(place);
    if (changes.empty() && settings.empty()) {
      if (interactive) return menu(place, current, in, out);
      showValues(current.bytes, place.dir, false, out);
      noteLfOnly(current, out);
      showSettings(place, out);
      return 0;
    }
    const std::string shown = changes.empty() ? current.bytes : applyChanges(place, changes, out);
    saveSettings(place, settings);
    showValues(shown, place.dir, false, out);
    showSettings(place, out);
    return 0;
  } catch (const SetupError& problem) {
    err << "setup: " << pc::escapeControls(problem.what()) << "\n";
    return problem.status();
  }
}

}  // namespace apps
