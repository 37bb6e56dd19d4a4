#include "platform/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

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
  reading.text = &text;
  reading.contents = &contents;
  ini_parse_stream(&readLine, &reading, &takeEntry, &reading);
  return contents;
}

namespace {

// The file's bytes, bounded, from a regular file only; a problem's text
// when it cannot be read (a missing file is empty).
std::optional<std::string> readSettingsBytes(const std::string& path, std::string& text) {
  auto whole = [](std::string problem) { return std::optional<std::string>(std::move(problem)); };
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return whole("cannot be read: " + reasonText(errno));
  }
  // Only a regular file: a FIFO or a device would block or never end, and
  // opening one may do something of its own.
  if (!S_ISREG(status.st_mode)) return whole("is not a file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return whole("cannot be read: " + reasonText(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &status) != 0) return whole("cannot be read: " + reasonText(errno));
  if (!S_ISREG(status.st_mode)) return whole("is not a file");  // swapped since the stat
  const std::string tooLarge = "is larger than " + std::to_string(kSettingsFileMostBytes / (1024 * 1024)) + " MiB";
  if (status.st_size > static_cast<off_t>(kSettingsFileMostBytes)) return whole(tooLarge);
  text.reserve(static_cast<std::size_t>(status.st_size));
  char piece[65536];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return whole("cannot be read: " + reasonText(errno));
    if (n == 0) break;
    // It may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > kSettingsFileMostBytes) return whole(tooLarge);
    text.append(piece, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// The name of a "name = value" line, and whether it is commented out
// ("#name = value", as the template has it); empty for any other line.
std::pair<std::string, bool> lineName(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return {};
  bool commented = false;
  if (line[at] == '#' || line[at] == ';') {
    commented = true;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos) return {};
  }
  const std::size_t equals = line.find('=', at);
  if (equals == std::string::npos) return {};
  std::string name = line.substr(at, equals - at);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty() || name.find_first_of(" \t#;[") != std::string::npos) return {};
  return {name, commented};
}

}  // namespace

SettingsFileContents readSettingsFile(const std::string& path) {
  std::string text;
  if (const auto problem = readSettingsBytes(path, text)) {
    SettingsFileContents contents;
    contents.problems.push_back({0, *problem});
    return contents;
  }
  return parseSettingsText(text);
}

bool setSettingsFileValues(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values,
                           std::string& reason) {
  std::string text;
  if (const auto problem = readSettingsBytes(path, text)) {
    reason = path + " " + *problem;
    return false;
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  for (const auto& [name, value] : values) {
    const std::string wanted = name + " = " + value;
    std::optional<std::size_t> inUse, commented;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto [lineKey, isComment] = lineName(lines[i]);
      if (lineKey != name) continue;
      if (isComment) {
        if (!commented) commented = i;
      } else {
        inUse = i;
      }
    }
    if (inUse) lines[*inUse] = wanted;
    else if (commented) lines[*commented] = wanted;
    else lines.push_back(wanted);
  }
  std::string updated;
  for (const std::string& line : lines) updated += line + "\n";
  // Each missing directory on the way, private as the base directories are.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      reason = directory + ": " + std::strerror(errno);
      return false;
    }
  }
  mode_t mode = 0644;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) mode = status.st_mode & 07777;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + ".~setup" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    reason = "cannot write beside " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < updated.size();) {
    const ssize_t put = ::write(fd, updated.data() + done, updated.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += static_cast<std::size_t>(put);
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) reason = "cannot write " + temporary + ": " + std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = "cannot put the new " + path + " in place: " + std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    reason += "; the settings file is as it was";
  }
  return ok;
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

std::string userDirectory(const std::string& kind, const EnvironmentLookup& environment) {
  const char* home = environment ? environment("HOME") : nullptr;
  if (!home || *home != '/') return {};
  const char* config = environment("XDG_CONFIG_HOME");
  const std::string file =
      (config && *config == '/' ? std::string(config) : std::string(home) + "/.config") + "/user-dirs.dirs";
  // Lines XDG_PICTURES_DIR="$HOME/Pictures": a path, or one under $HOME.
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_" + kind + "_DIR=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/' && value != home && value != std::string(home) + "/") return value;
  }
  const std::string fallback = kind == "PICTURES" ? "Pictures" : kind == "VIDEOS" ? "Videos" : kind;
  return std::string(home) + "/" + fallback;
}

}  // namespace pc
