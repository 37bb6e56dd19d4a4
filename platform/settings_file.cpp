#include "platform/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pc {
namespace {

// inih takes its lines from this reader, so the handler knows the number of
// the line it is called for (the library's own line numbers reach only its
// return value).
struct Reading {
  std::vector<std::string> lines;
  std::size_t next = 0;
  bool firstPass = true;
  SettingsFileContents* contents = nullptr;
};

char* readLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<Reading*>(stream);
  if (reading.next >= reading.lines.size()) return nullptr;
  const std::string& line = reading.lines[reading.next++];
  const int number = static_cast<int>(reading.next);
  const char* problem = nullptr;
  if (line.find('\0') != std::string::npos) {
    problem = "not text";
  } else if (line.size() + 2 > static_cast<std::size_t>(size)) {
    problem = "too long";
  }
  if (problem) {
    // inih would cut the line short or end it early; it gets an empty one.
    if (reading.firstPass) reading.contents->problems.push_back({number, problem});
    std::strcpy(buffer, "\n");
    return buffer;
  }
  std::memcpy(buffer, line.c_str(), line.size());
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

int takeEntry(void* user, const char* section, const char* name, const char* value) {
  auto& reading = *static_cast<Reading*>(user);
  if (!reading.firstPass) return 1;
  const int number = static_cast<int>(reading.next);
  if (section && *section) {
    reading.contents->problems.push_back(
        {number, std::string("under [") + section + "]: settings stand before any section"});
  } else {
    reading.contents->entries.push_back({number, name, value ? value : ""});
  }
  return 1;
}

}  // namespace

std::string settingsFilePath(const EnvironmentLookup& environment) {
  const char* config = environment ? environment("XDG_CONFIG_HOME") : nullptr;
  // A relative or empty XDG_CONFIG_HOME is to be ignored.
  if (config && config[0] == '/') return std::string(config) + "/nebula-run/settings.conf";
  const char* home = environment ? environment("HOME") : nullptr;
  if (home && *home) return std::string(home) + "/.config/nebula-run/settings.conf";
  return {};
}

SettingsFileContents parseSettingsText(const std::string& text) {
  SettingsFileContents contents;
  Reading reading;
  reading.contents = &contents;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    reading.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // inih returns only the first line it could not parse: that line is
  // blanked and the rest parsed again until none is left.
  for (;;) {
    reading.next = 0;
    int bad = ini_parse_stream(&readLine, &reading, &takeEntry, &reading);
    reading.firstPass = false;
    if (bad <= 0 || static_cast<std::size_t>(bad) > reading.lines.size()) break;
    contents.problems.push_back({bad, "not a \"name = value\" line"});
    reading.lines[static_cast<std::size_t>(bad) - 1].clear();
  }
  std::stable_sort(contents.problems.begin(), contents.problems.end(),
                   [](const SettingsFileProblem& a, const SettingsFileProblem& b) { return a.line < b.line; });
  return contents;
}

SettingsFileContents readSettingsFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {{}, {{0, std::string("cannot be read: ") + std::strerror(errno)}}};
  }
  if (!S_ISREG(status.st_mode)) return {{}, {{0, "is not a file"}}};
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return {{}, {{0, std::string("cannot be read: ") + std::strerror(errno)}}};
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return {{}, {{0, std::string("cannot be read: ") + std::strerror(errno)}}};
  return parseSettingsText(text);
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
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  bool ok = written == text.size() && ::close(fd) == 0;
  if (!ok) {
    reason = path + ": " + std::strerror(errno);
    if (written != text.size()) ::close(fd);
    ::unlink(path.c_str());  // no half template left to be taken for the player's
  }
  return ok;
}

}  // namespace pc
