// The interpreter never hands a line to the host: every command is a
// built-in or a program file of the current directory run in this PC.
#include "platform/shell/command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/console.h"
#include "platform/drive/file_access.h"
#include "platform/dos/files.h"
#include "platform/errors.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc::shell {
namespace {

constexpr std::size_t kMaxLineLength = 127;  // a DOS command line's length
constexpr std::size_t kMaxNameLength = kMaxLineLength;

// Where each label of a batch file is, for one content of the file (its
// identity, size and time of change): a goto finds its line at once, not by
// reading the file from the top.
struct LabelIndex {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t changedNs = 0;
  std::map<std::string, std::uint64_t> after;  // label -> where the line after it starts (the first such label)
};

// A batch file is read a line at a time from where the last line ended, as
// DOS does: nothing of it is held but the line that runs, and the file
// opened for that line (a goto in it searches that file).
struct Batch {
  std::string file;        // its DOS name
  std::uint64_t next = 0;  // where the next line starts
  bool ended = false;
  detail::FileHandle current;  // the file as opened for the line that runs
  detail::FileHandle fresh;    // opened by the chain that started it, for its first line
  LabelIndex labels;
};

// One run of the interpreter; nested runs keep their own.
struct Session {
  int errorLevel = 0;
  Batch* batch = nullptr;  // the batch file running, if any
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Splits off the first word (ended by a blank or, for a command, a switch).
std::pair<std::string, std::string> firstWord(const std::string& text, bool stopAtSwitch) {
  const std::string t = trim(text);
  std::size_t end = 0;
  while (end < t.size() && !isBlank(t[end]) && !(stopAtSwitch && end > 0 && t[end] == '/')) ++end;
  return {t.substr(0, end), trim(t.substr(end))};
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::string rest = text;
  for (;;) {
    auto [word, tail] = firstWord(rest, false);
    if (word.empty()) return result;
    result.push_back(word);
    rest = tail;
  }
}

void say(const std::string& message) { consoleWrite(message + "\r\n"); }

struct Redirect {
  std::string line;  // the command without its redirections
  bool toNul = false;
  bool unsupported = false;
};

// Takes every "> target" (or ">> target") out of the line.
Redirect takeRedirects(const std::string& line) {
  Redirect r;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '>') {
      r.line += line[i++];
      continue;
    }
    while (i < line.size() && line[i] == '>') ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::string target;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '>') target += line[i++];
    const std::string name = lower(target);
    if (name == "nul" || name == "nul:")
      r.toNul = true;
    else
      r.unsupported = true;
    r.line += ' ';
  }
  return r;
}

class ConsoleToNul {
 public:
  explicit ConsoleToNul(bool on) : was_(consoleToNul()) {
    if (on) setConsoleToNul(true);
  }
  ~ConsoleToNul() { setConsoleToNul(was_); }
  ConsoleToNul(const ConsoleToNul&) = delete;
  ConsoleToNul& operator=(const ConsoleToNul&) = delete;

 private:
  bool was_;
};

bool plainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '/' || c == '*' || c == '?';
  });
}

// The program file a command word names: NAME.com, NAME.exe, NAME.bat in
// that order, or the name itself when it carries one of those extensions.
std::optional<std::string> findProgramFile(const std::string& word) {
  if (!plainName(word)) return std::nullopt;
  const std::size_t dot = word.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = lower(word.substr(dot));
    if (ext != ".com" && ext != ".exe" && ext != ".bat") return std::nullopt;
    if (!findDosFile(word)) return std::nullopt;
    return word;
  }
  return findFirstDosFile({word + ".com", word + ".exe", word + ".bat"});
}

bool isBatchName(const std::string& dosName) { return lower(dosName).ends_with(".bat"); }

// The line that starts at `at`, at most a command line's worth of it (DOS
// reads no more); nullopt at the end of the file or at Ctrl+Z, which marks
// the end of a DOS text file. `at` moves to the next line.
std::optional<std::string> readBatchLine(std::FILE* in, std::uint64_t& at) {
  if (fseeko(in, static_cast<off_t>(at), SEEK_SET) != 0) return std::nullopt;
  std::string line;
  bool any = false;
  for (int c = std::getc(in); c != EOF && c != '\x1a'; c = std::getc(in)) {
    any = true;
    ++at;
    if (c == '\n') break;
    if (line.size() < kMaxLineLength + 1) line += static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  if (const std::size_t cr = line.find('\r'); cr != std::string::npos) line.resize(cr);
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  return line;
}

// Opens the batch file through the drive; nullptr (and the batch ends) when
// it is gone or is no longer a file.
detail::FileHandle openBatch(const std::string& dosName) {
  const auto entry = detail::locate(dosName);
  if (!entry || entry->kind != detail::DosEntry::Kind::File) return nullptr;
  const int fd = detail::openRegular(*entry);
  if (fd < 0) return nullptr;
  detail::FileHandle file(fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

std::optional<std::string> nextBatchLine(Batch& batch) {
  batch.current.reset();
  detail::FileHandle in = batch.fresh ? std::move(batch.fresh) : openBatch(batch.file);
  if (!in) {
    say(kBatchFileMissing);
    return std::nullopt;
  }
  std::optional<std::string> line = readBatchLine(in.get(), batch.next);
  batch.current = std::move(in);
  return line;
}

std::string labelOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.empty() || t[0] != ':') return {};
  return lower(firstWord(t.substr(1), false).first);
}

// The index of the file as it is now: kept while the file is unchanged.
const LabelIndex& labelsOf(std::FILE* in, Batch& batch) {
  struct stat st {};
  if (::fstat(fileno(in), &st) != 0) st = {};
  const std::int64_t changedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  LabelIndex& index = batch.labels;
  if (index.device == st.st_dev && index.inode == st.st_ino && index.size == st.st_size &&
      index.changedNs == changedNs)
    return index;
  index = LabelIndex{st.st_dev, st.st_ino, st.st_size, changedNs, {}};
  std::uint64_t at = 0;
  while (const auto line = readBatchLine(in, at)) {
    const std::string label = labelOf(*line);
    if (!label.empty()) index.after.try_emplace(label, at);
  }
  return index;
}

void gotoLabel(const std::string& label, Batch* batch) {
  if (!batch) return;  // a goto outside a batch file does nothing
  std::string wanted = label;
  if (!wanted.empty() && wanted[0] == ':') wanted.erase(0, 1);
  wanted = lower(wanted);
  if (!wanted.empty()) {
    // The file as opened for this line, as DOS searches it from the top.
    detail::FileHandle own;
    std::FILE* in = batch->current.get();
    if (!in) {
      own = openBatch(batch->file);
      in = own.get();
    }
    if (!in) {
      say(kBatchFileMissing);
      batch->ended = true;
      return;
    }
    const LabelIndex& index = labelsOf(in, *batch);
    if (auto found = index.after.find(wanted); found != index.after.end()) {
      batch->next = found->second;
      return;
    }
  }
  say(kLabelNotFound);
  batch->ended = true;
}

void rename(const std::string& arguments) {
  const std::vector<std::string> names = words(arguments);
  if (names.size() < 2) return say(kParameterMissing);
  if (names.size() > 2) return say(kTooManyParameters);
  // As on DOS, ren renames in place: the new name has no drive or directory.
  if (names[1].find_first_of("\\/:") != std::string::npos) return say(kInvalidParameter);
  if (!renameDosFile(names[0], names[1])) say(kDuplicateOrNotFound);
}

void runLine(const std::string& line, Session& session, bool toNul);

// "if [not] errorlevel N command"
void runIf(const std::string& arguments, Session& session, bool toNul) {
  auto [word, rest] = firstWord(arguments, false);
  bool negate = false;
  if (lower(word) == "not") {
    negate = true;
    std::tie(word, rest) = firstWord(rest, false);
  }
  if (lower(word) != "errorlevel") return say(kSyntaxError);
  auto [number, command] = firstWord(rest, false);
  if (number.empty() || number.size() > 5 || command.empty() ||
      !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
    return say(kSyntaxError);
  const bool holds = session.errorLevel >= std::stoi(number);
  if (holds != negate) runLine(command, session, toNul);
}

void startBatch(const std::string& dosName, Session& session);

void runProgramWord(const std::string& word, const std::string& arguments, Session& session, bool toNul) {
  const std::optional<std::string> file = findProgramFile(word);
  if (!file) return say(kBadCommand);
  if (isBatchName(*file)) return startBatch(*file, session);
  std::optional<int> status;
  try {
    ConsoleToNul redirect(toNul);
    status = runChildProgramFile(*file, arguments);
  } catch (const RuntimeError& error) {
    // No room for another program: the interpreter says so (on standard
    // error too, where a headless run shows it) and goes on.
    std::cerr << errorLine(error) << "\n";
    return say(error.text());
  }
  if (!status) return say(kBadCommand);
  session.errorLevel = *status;
}

void runLine(const std::string& text, Session& session, bool toNul) {
  std::string line = trim(text);
  while (!line.empty() && line[0] == '@') line = trim(line.substr(1));
  if (line.empty() || line[0] == ':') return;
  auto [word, arguments] = firstWord(line, true);
  const std::string command = lower(word);
  if (command == "cls") {
    clearScreen();
  } else if (command == "ren" || command == "rename") {
    rename(arguments);
  } else if (command == "goto") {
    gotoLabel(firstWord(arguments, false).first, session.batch);
  } else if (command == "if") {
    runIf(arguments, session, toNul);
  } else {
    runProgramWord(word, arguments, session, toNul);
  }
}

void runBatchLines(Session& session) {
  Batch& batch = *session.batch;
  while (!batch.ended) {
    const std::optional<std::string> line = nextBatchLine(batch);
    if (!line) return;
    statement(1);  // a check point per line, so a looping batch can be broken
    const Redirect r = takeRedirects(*line);
    if (r.unsupported) {
      say(kRedirectUnsupported);
      continue;
    }
    runLine(r.line, session, r.toNul);
  }
}

// A batch named inside a batch takes its place; named from the command line
// it runs until its end.
void startBatch(const std::string& dosName, Session& session) {
  detail::FileHandle in = openBatch(dosName);
  if (!in) return say(kBadCommand);
  // Its first line is read from this open.
  if (session.batch) {
    Batch& batch = *session.batch;
    batch.file = dosName;
    batch.next = 0;
    batch.fresh = std::move(in);
    return;
  }
  Batch batch;
  batch.file = dosName;
  batch.fresh = std::move(in);
  session.batch = &batch;
  runBatchLines(session);
  session.batch = nullptr;
}

}  // namespace

void commandMain() {
  Session session;
  statement(1);
  std::string line = programArguments();
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  const Redirect r = takeRedirects(line);
  if (r.unsupported) return say(kRedirectUnsupported);
  runLine(r.line, session, r.toNul);
}

}  // namespace pc::shell
