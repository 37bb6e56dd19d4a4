#include "platform/host/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/bounded_file.h"
#include "platform/notes.h"
#include "platform/xdg.h"

#include "formats/replace_file.h"

namespace pc {
namespace {

// inih takes its lines from this reader, so the handler knows the number of
// the line it is called for (the library's own line numbers reach only its
// return value). inih reports only its first bad line, so the reader judges
// each line itself once inih is done with it: one pass, whatever the file.
struct Reading {
  const std::string* text = nullptr;
  std::size_t next = 0;           // where the next line starts
  std::size_t lineStart = 0, lineEnd = 0;
  int number = 0;                 // the line inih has now
  bool handled = false;           // the handler took this line
  bool blanked = false;           // the reader gave inih an empty line for it
  SettingsFileContents* contents = nullptr;
};

void addProblem(SettingsFileContents& contents, int line, std::string text) {
  if (contents.problems.size() < kSettingsFileMostNotes) contents.problems.push_back({line, std::move(text)});
  else ++contents.unlistedProblems;
}

// A line inih gave to no handler is a comment, a blank, a heading, or one it
// could not parse; only the last is a problem. Headings are judged as inih
// does: a ']' before the end or an inline comment.
void judgeLine(Reading& reading) {
  if (reading.number == 0 || reading.handled || reading.blanked) return;
  const std::string& text = *reading.text;
  std::size_t i = reading.lineStart;
  const std::size_t end = reading.lineEnd;
  // The UTF-8 mark inih skips at the start of the file.
  if (reading.number == 1 && text.compare(i, 3, "\xEF\xBB\xBF") == 0) i += 3;
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == end || text[i] == ';' || text[i] == '#') return;
  if (text[i] == '[') {
    for (std::size_t j = i + 1; j < end; ++j) {
      if (text[j] == ']') return;
      if (text[j] == ';' && std::isspace(static_cast<unsigned char>(text[j - 1]))) break;
    }
  }
  addProblem(*reading.contents, reading.number, "not a \"name = value\" line");
}

char* readLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<Reading*>(stream);
  judgeLine(reading);
  const std::string& text = *reading.text;
  if (reading.next >= text.size()) {
    reading.number = 0;
    return nullptr;
  }
  std::size_t end = text.find('\n', reading.next);
  if (end == std::string::npos) end = text.size();
  reading.lineStart = reading.next;
  reading.lineEnd = end;
  reading.next = end + 1;
  ++reading.number;
  reading.handled = false;
  reading.blanked = false;
  const std::size_t length = end - reading.lineStart;
  const char* problem = nullptr;
  if (std::memchr(text.data() + reading.lineStart, '\0', length)) {
    problem = "not text";
  } else if (length + 2 > static_cast<std::size_t>(size)) {
    problem = "too long";
  }
  if (problem) {
    // inih would cut the line short or end it early; it gets an empty one.
    addProblem(*reading.contents, reading.number, problem);
    reading.blanked = true;
    std::strcpy(buffer, "\n");
    return buffer;
  }
  std::memcpy(buffer, text.data() + reading.lineStart, length);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  return buffer;
}

int takeEntry(void* user, const char* section, const char* name, const char* value) {
  auto& reading = *static_cast<Reading*>(user);
  reading.handled = true;
  if (section && *section) {
    addProblem(*reading.contents, reading.number,
               std::string("under [") + section + "]: settings stand before any section");
  } else {
    reading.contents->entries.push_back({reading.number, name, value ? value : ""});
  }
  return 1;
}

std::string reasonText(int error) { return std::strerror(error); }

}  // namespace

std::string settingsFilePath(const EnvironmentLookup& environment) {
  const char* config = xdgFolder("XDG_CONFIG_HOME", environment ? environment("XDG_CONFIG_HOME") : nullptr);
  if (config) return std::string(config) + "/nebula-run/settings.conf";
  const char* home = environment ? environment("HOME") : nullptr;
  if (home && *home) return std::string(home) + "/.config/nebula-run/settings.conf";
  return {};
}

SettingsFileContents parseSettingsText(const std::string& text) {
  SettingsFileContents contents;
  Reading reading;
  reading.text = &text;
  reading.contents = &contents;
  ini_parse_stream(&readLine, &reading, &takeEntry, &reading);
  return contents;
}

SettingsFileContents readSettingsFile(const std::string& path) {
  BoundedRead read = readBoundedFile(path, kSettingsFileMostBytes);
  if (read.missing) return {};
  if (!read.text) {
    SettingsFileContents contents;
    contents.problems.push_back({0, read.reason == "is not a regular file" ? "is not a file" : read.reason});
    return contents;
  }
  return parseSettingsText(*read.text);
}

std::string inputFileProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "cannot read " + path + ": " + reasonText(errno);
  if (!S_ISREG(status.st_mode)) return path + " is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return "cannot read " + path + ": " + reasonText(errno);
  return {};
}

std::string outputFileProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return path + " is not a regular file";
    if (::access(path.c_str(), W_OK) != 0) return "cannot write " + path + ": " + reasonText(errno);
    return {};
  }
  if (errno != ENOENT) return "cannot write " + path + ": " + reasonText(errno);
  // A new file: its folder must be there and take it.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &status) != 0) return "cannot write " + path + ": " + reasonText(errno);
  if (!S_ISDIR(status.st_mode)) return "cannot write " + path + ": " + reasonText(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + path + ": " + reasonText(errno);
  return {};
}

bool writeSettingsFileOnce(const std::string& path, const std::string& text, std::string& reason) {
  // Each missing directory on the way, private as the base directories are.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string directory = path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      reason = directory + ": " + std::strerror(errno);
      return false;
    }
  }
  // Written beside the name and put in place only while the name is free,
  // so that no half template is ever taken for the player's.
  formats::EntryAtName before;
  formats::ReplacingFile file;
  if (formats::lookAtName(path, before) && before.kind != formats::EntryAtName::Kind::None) return true;
  if (!file.begin(path, before, "pc", false, 0644) || !file.append(text) ||
      !file.finish(formats::ReplacingFile::Sync::None)) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  switch (file.place()) {
    case formats::ReplacingFile::Placed::Done:
    case formats::ReplacingFile::Placed::Taken: return true;  // another start wrote it: never written over
    case formats::ReplacingFile::Placed::Failed: break;
  }
  reason = path + ": " + std::strerror(errno);
  return false;
}

std::string userDirectoryIn(const std::string& text, const std::string& kind, const std::string& home) {
  // Lines XDG_PICTURES_DIR="$HOME/Pictures": a path, or one under $HOME.
  const std::string key = "XDG_" + kind + "_DIR=\"";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value(line.substr(key.size(), line.size() - key.size() - 1));
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/' && value != home && value != home + "/") return value;
  }
  return {};
}

std::string userDirectory(const std::string& kind, const EnvironmentLookup& environment) {
  const char* home = environment ? environment("HOME") : nullptr;
  if (!home || *home != '/') return {};
  const char* config = xdgFolder("XDG_CONFIG_HOME", environment("XDG_CONFIG_HOME"));
  const std::string file = (config ? std::string(config) : std::string(home) + "/.config") + "/user-dirs.dirs";
  const BoundedRead read = readBoundedFile(file, kUserDirsMostBytes);
  std::string found;
  if (read.text) found = userDirectoryIn(*read.text, kind, home);
  else if (!read.missing) hostNoteOnce("user-dirs " + file, file + " " + read.reason + "; it is not used");
  if (!found.empty()) return found;
  const std::string fallback = kind == "PICTURES" ? "Pictures" : kind == "VIDEOS" ? "Videos" : kind;
  return std::string(home) + "/" + fallback;
}

}  // namespace pc
