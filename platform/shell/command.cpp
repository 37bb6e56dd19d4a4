// The interpreter never hands a line to the host: every command is a
// built-in or a program file of the current directory run in this PC.
#include "platform/shell/command.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/console.h"
#include "platform/dos/files.h"
#include "platform/process.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc::shell {
namespace {

constexpr std::size_t kMaxLineLength = 127;  // a DOS command line's length
constexpr std::size_t kMaxNameLength = kMaxLineLength;

struct Batch {
  std::vector<std::string> lines;
  std::size_t next = 0;
  bool ended = false;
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
  for (const char* ext : {".com", ".exe", ".bat"}) {
    if (findDosFile(word + ext)) return word + ext;
  }
  return std::nullopt;
}

bool isBatchName(const std::string& dosName) { return lower(dosName).ends_with(".bat"); }

std::optional<Batch> readBatch(const std::string& dosName) {
  const std::optional<std::string> path = findDosFile(dosName);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Ctrl+Z marks the end of a DOS text file.
  if (const std::size_t eof = bytes.find('\x1a'); eof != std::string::npos) bytes.resize(eof);
  Batch batch;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (const std::size_t cr = line.find('\r'); cr != std::string::npos) line.resize(cr);
    // DOS reads at most a command line's worth of each line.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    batch.lines.push_back(std::move(line));
    start = end + 1;
  }
  return batch;
}

std::string labelOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.empty() || t[0] != ':') return {};
  return lower(firstWord(t.substr(1), false).first);
}

void gotoLabel(const std::string& label, Batch* batch) {
  if (!batch) return;  // a goto outside a batch file does nothing
  std::string wanted = label;
  if (!wanted.empty() && wanted[0] == ':') wanted.erase(0, 1);
  wanted = lower(wanted);
  if (!wanted.empty()) {
    for (std::size_t i = 0; i < batch->lines.size(); ++i) {
      if (labelOf(batch->lines[i]) == wanted) {
        batch->next = i + 1;
        return;
      }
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
  {
    ConsoleToNul redirect(toNul);
    status = runChildProgramFile(*file, arguments);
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
  while (!batch.ended && batch.next < batch.lines.size()) {
    statement(1);  // a check point per line, so a looping batch can be broken
    const std::string line = batch.lines[batch.next++];
    const Redirect r = takeRedirects(line);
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
  std::optional<Batch> next = readBatch(dosName);
  if (!next) return say(kBadCommand);
  if (session.batch) {
    *session.batch = std::move(*next);
    return;
  }
  session.batch = &*next;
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
