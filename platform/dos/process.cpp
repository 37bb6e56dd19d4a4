// The program runner: programs start fresh, end tidily, replace each other
// and run children, all inside one process.
#include "platform/dos/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include "formats/replace_file.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/drive/file_access.h"
#include "platform/dos/files.h"
#include "platform/errors.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"
#include "platform/notes.h"

namespace pc {
namespace {

std::map<std::string, ProgramEntry>& registry() {
  static std::map<std::string, ProgramEntry> programs;
  return programs;
}

std::vector<ProgramStateHooks>& stateHooks() {
  static std::vector<ProgramStateHooks> hooks;
  return hooks;
}

struct Running {
  std::string id;
  std::string arguments;
};
std::vector<Running> running;

const std::string kNoText;

// A build-specific key: program files of another build are not ours.
constexpr const char kBuildKey[] = __DATE__ " " __TIME__;
constexpr const char kTrailerMagic[] = "\n#pc-program ";
constexpr std::size_t kTrailerSize = 80;
constexpr std::size_t kMaxIdLength = 16;

std::string keyText() {
  // FNV-1a of the key, in hex: fixed length, no blanks.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char* c = kBuildKey; *c; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = digits[hash & 15];
    hash >>= 4;
  }
  return text;
}

void endOfProgram() {
  closeAllFiles();
  removeAllKeyTraps();
  setConsoleToNul(false);
}

int reportRuntimeError(const RuntimeError& error) {
  try {
    showRuntimeErrorReport(error);
  } catch (const ProgramEnd&) {
    // A break while the report waits ends it all the same.
  } catch (const ProgramSwitch&) {
  } catch (const RuntimeError& again) {
    std::cerr << again.text() << "\n";
  }
  return kRuntimeErrorStatus;
}

struct RunningScope {
  RunningScope(const std::string& id, const std::string& arguments) {
    running.push_back({id, arguments});
  }
  ~RunningScope() { running.pop_back(); }
};

// Runs a program and whatever replaces it, at one nesting level.
int runAtThisLevel(std::string id, std::string arguments) {
  for (;;) {
    auto found = registry().find(id);
    if (found == registry().end()) {
      hostNote("no program \"" + id + "\" in this PC");
      return kRuntimeErrorStatus;
    }
    std::optional<ProgramSwitch> next;
    int status = 0;
    {
      RunningScope scope(id, arguments);
      resetRandom();
      try {
        found->second();
      } catch (const ProgramSwitch& programSwitch) {
        next = programSwitch;
      } catch (const ProgramEnd& end) {
        status = end.status;
      } catch (const RuntimeError& error) {
        status = reportRuntimeError(error);
      } catch (...) {
        endOfProgram();
        throw;
      }
      endOfProgram();
    }
    if (!next) return status;
    id = next->id;
    arguments.clear();
  }
}

}  // namespace

void showRuntimeErrorReport(const RuntimeError& error) {
  const std::string lines[] = {errorLine(error), "Hit any key to return to system"};
  // The failed program's handlers must not run while the report waits.
  removeAllKeyTraps();
  // The report goes to standard error; the screen copy does not echo.
  detail::setStdoutEcho(false);
  for (const std::string& line : lines) {
    detail::writeText(line, true);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  detail::setStdoutEcho(true);
  while (readKey().empty()) waitRefresh();
}

void registerProgram(const std::string& id, ProgramEntry entry) { registry()[id] = entry; }

bool programRegistered(const std::string& id) { return registry().count(id) != 0; }

void setProgramStateHooks(std::vector<ProgramStateHooks> hooks) { stateHooks() = std::move(hooks); }

std::string programTrailer(const std::string& id) {
  std::string trailer = kTrailerMagic + id + " " + keyText();
  trailer.resize(kTrailerSize - 1, ' ');
  trailer += '\n';
  return trailer;
}

namespace {

// The program id in the trailer of an open file, when the trailer is one of
// this build's.
std::optional<std::string> programIdOfDescriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < static_cast<off_t>(kTrailerSize)) return std::nullopt;
  std::string trailer(kTrailerSize, '\0');
  if (pread(fd, trailer.data(), kTrailerSize, st.st_size - static_cast<off_t>(kTrailerSize)) !=
      static_cast<ssize_t>(kTrailerSize))
    return std::nullopt;
  std::string magic = kTrailerMagic;
  if (trailer.compare(0, magic.size(), magic) != 0) return std::nullopt;
  std::size_t idEnd = trailer.find(' ', magic.size());
  if (idEnd == std::string::npos || idEnd == magic.size() || idEnd - magic.size() > kMaxIdLength) {
    return std::nullopt;
  }
  std::string id = trailer.substr(magic.size(), idEnd - magic.size());
  if (trailer != programTrailer(id)) return std::nullopt;
  return id;
}

// How deep programs may nest (a program, the command interpreter it runs,
// the program that runs...), as DOS runs out of memory for another copy.
constexpr int kMaxProgramDepth = 16;

// Past the bound the program that asked gets the error, as on DOS, and the
// host's stack never runs out.
void requireRoomForChild(const std::string& what) {
  if (programDepth() >= kMaxProgramDepth)
    raise(errors::kNotEnoughMemory, detail::quoted(what) + " (programs nest at most " +
                                        std::to_string(kMaxProgramDepth) + " deep)");
}

}  // namespace

std::optional<std::string> programIdOfPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> id = programIdOfDescriptor(fd);
  ::close(fd);
  return id;
}

bool writeProgramFile(const std::string& path, const std::string& id, const std::string& body) {
  if (id.empty() || id.size() > kMaxIdLength || id.find_first_of(" \n") != std::string::npos) {
    return false;
  }
  // Never half a program: the whole file takes the name, or nothing does.
  return formats::replaceFile(path, body + programTrailer(id), "pc", formats::ReplacingFile::Sync::None);
}

std::optional<std::string> programIdOfFile(const std::string& dosName) {
  const auto entry = detail::locate(dosName);
  if (!entry || entry->kind != detail::DosEntry::Kind::File) return std::nullopt;
  const int fd = detail::openRegular(*entry);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> id = programIdOfDescriptor(fd);
  ::close(fd);
  if (id == kProgramByName) {
    // "MENU.EXE" -> "menu": the name without its directory and extension.
    std::string name = dosName.substr(dosName.find_last_of("\\/:") + 1);
    name.resize(std::min(name.size(), name.find('.')));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    id = name;
  }
  return id;
}

const std::string& programArguments() { return running.empty() ? kNoText : running.back().arguments; }

const std::string& runningProgram() { return running.empty() ? kNoText : running.back().id; }

int programDepth() { return static_cast<int>(running.size()); }

void runProgram(const std::string& name) {
  std::optional<std::string> id = programIdOfFile(name);
  if (!id || !programRegistered(*id)) raise(errors::kFileNotFound, name);
  closeAllFiles();
  throw ProgramSwitch{name, *id};
}

void endProgram() { endProgramWithStatus(0); }

void endProgramWithStatus(int status) {
  closeAllFiles();
  throw ProgramEnd{status};
}

int runChildProgram(const std::string& id, const std::string& arguments) {
  requireRoomForChild(id == "command" ? arguments : id);
  std::vector<std::shared_ptr<void>> parked;
  for (auto& hooks : stateHooks()) parked.push_back(hooks.putAside());
  bool parentToNul = consoleToNul();
  struct BringBack {
    std::vector<std::shared_ptr<void>>& parked;
    bool toNul;
    ~BringBack() {
      for (std::size_t i = 0; i < parked.size(); ++i) stateHooks()[i].bringBack(parked[i]);
      setConsoleToNul(toNul);
    }
  } bringBack{parked, parentToNul};
  return runAtThisLevel(id, arguments);
}

std::optional<int> runChildProgramFile(const std::string& dosName, const std::string& arguments) {
  std::optional<std::string> id = programIdOfFile(dosName);
  if (!id || !programRegistered(*id)) return std::nullopt;
  requireRoomForChild(dosName);
  return runChildProgram(*id, arguments);
}

void runShellCommand(const std::string& command) { runChildProgram("command", command); }

int runFirstProgram(const std::string& id, const std::string& arguments) {
  try {
    return runAtThisLevel(id, arguments);
  } catch (const PowerOff& off) {
    return off.status;
  }
}

}  // namespace pc
