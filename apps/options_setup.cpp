/*
 * Shows the values of options.dat and changes them, from name and value arguments or through a
 * small menu. setupMain turns the player's words into the file's own spellings, reads the file as
 * raw bytes, lets withValues swap the changed fields in a copy and has the whole copy written in
 * place of the old file. The order of table() ties it together, since a row's position decides
 * which field of the file it stands for. Failures travel as SetupError, which carries the exit
 * status that setupMain returns.
 */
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/options_fields.h"
#include "formats/replace_file.h"
#include "platform/notes.h"

namespace apps {
namespace {

// Counted from 0, labels have the even numbers and values the odd ones. The last value, field 11,
// has no row in table() and is only shown.
constexpr std::size_t kFields = 12;  // six labels, six values
constexpr std::size_t kLargest = 1 << 20;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word of the player's or the file's, as echoed: control characters
// escaped ("\x1b"), never sent to the terminal raw.
std::string quoted(const std::string& text) { return "\"" + pc::escapeControls(text) + "\""; }

// One setting of a value. canonicalValue lowers the player's word and looks for it in words alone,
// so words must be in lower case and must repeat the value itself.
struct Choice {
  // The spelling written to the file, also compared letter for letter when the file is shown.
  const char* value;
  std::vector<const char*> words;  // what a player may type for it
  const char* meaning;
};

// A row of the table: public_ is the part optionsValues() hands out, the rest stays in here.
struct ValueInfo {
  OptionsValue public_;
  std::vector<Choice> choices;
  const char* otherMeaning;  // any value not among the choices
};

// The rows must stay in the order of the file: stars is field 1, music 3, ship 5, difficulty 7 and
// driver 9. Moving a row, or putting one in between, would make later rows read and overwrite a
// neighbour's field. The table is built on the first call and then kept, so pointers into it stay
// valid while the program runs.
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

// Ignores case and takes "level" as a second name for difficulty; gives null for an unknown name.
// Callers go on with the row's own name, so the second name does not reach fieldOf.
const ValueInfo* findValue(const std::string& name) {
  const std::string wanted = lower(name);
  for (const ValueInfo& v : table())
    if (wanted == v.public_.name || (wanted == "level" && std::string(v.public_.name) == "difficulty")) return &v;
  return nullptr;
}

// Wants the table's exact name. Row i is field 2i + 1, so driver, row 4, is field 9. The 0 for an
// unknown name is the place of a label and so can't be mistaken for a value.
std::size_t fieldOf(const std::string& name) {
  const auto& values = table();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (name == values[i].public_.name) return 2 * i + 1;
  return 0;
}

// Reads errno, so it has to be called before anything else can change it.
std::string systemError(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

// The fields the game would read, checked to be one to a line; `what`
// says what was being done, for the message.
std::vector<formats::PlacedOptionsField> checkedFields(const std::string& bytes) {
  std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(bytes, kFields);
  if (fields.size() < kFields) {
    throw SetupError("options.dat has " + std::to_string(fields.size()) +
                         " of its twelve fields (the game stops with \"Input past end of file\"); "
                         "put back its twelve lines, one label or value each",
                     1);
  }
  for (const formats::PlacedOptionsField& f : fields) {
    // Field numbers hold only while each line is one field. If the first line were a,b then field
    // 1 would be b instead of the stars value, and withValues would overwrite the wrong text.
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
  // Split without checkedFields, so that a damaged file can still be shown as far as it goes.
  std::vector<formats::PlacedOptionsField> fields = formats::splitOptionsFields(bytes, kFields);
  out << "options.dat in " << pc::escapeControls(dir) << ":\n";
  const auto& values = table();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const char* name = values[i].public_.name;
    const std::size_t at = 2 * i + 1;
    if (numbered) out << "  " << (i + 1) << ")";
    out << "  " << std::left << std::setw(12) << name;
    // A short file ends before this value; the rows after it are still listed.
    if (at >= fields.size()) {
      out << "(missing)\n";
      continue;
    }
    const std::string& text = fields[at].field.text;
    out << std::setw(11) << pc::escapeControls(text) << valueMeaning(name, text) << "\n";
  }
  // Field 11 is there to read only when the file has all its fields.
  if (fields.size() == kFields)
    out << (numbered ? "     " : "") << "  (not used)  " << pc::escapeControls(fields[11].field.text) << "\n";
  // The check comes after the list, and its error becomes a note, so looking at a broken file does
  // not fail.
  try {
    checkedFields(bytes);
  } catch (const SetupError& problem) {
    out << "Note: " << pc::escapeControls(problem.what()) << "\n";
  }
}

void usage(std::ostream& out) {
  out << "usage: setup [NAME VALUE]...\n"
         "Shows the values of options.dat in the game directory, or changes them by name:\n";
  for (const ValueInfo& v : table()) out << "  " << std::left << std::setw(12) << v.public_.name << v.public_.accepted << "\n";
  out << "Without arguments on a terminal it is a menu. Example:\n"
         "  setup ship alus5.dat difficulty vaikea music on driver fm\n";
}

void save(const std::string& dir, const std::string& bytes, const std::string& linkTarget, std::ostream& out) {
  // Throws when the write fails, so the news about the link is given only once the new file is in
  // place.
  writeOptionsDat(dir, bytes);
  if (!linkTarget.empty())
    out << "options.dat was a link to " << pc::escapeControls(linkTarget) << "; it is now a file of its own, and "
        << pc::escapeControls(linkTarget) << " is as it was\n";
}

// Works on its own copy of the bytes. Choices change only that copy, and the file is written when
// an empty line ends the menu; q or the end of input drops the changes. A SetupError passes
// through to setupMain.
int menu(const std::string& dir, std::string bytes, const std::string& linkTarget, std::istream& in, std::ostream& out) {
  checkedFields(bytes);  // a file the menu cannot change is said at once
  const std::string original = bytes;
  const auto& values = table();
  for (;;) {
    showValues(bytes, dir, true, out);
    out << "Change which (1-" << values.size() << ")? Enter saves and ends, q ends without saving: " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      out << "\nNothing saved.\n";
      return 0;
    }
    line = lower(line);
    // On a line of blanks the search finds nothing and npos erases everything. In the next line
    // npos + 1 wraps to 0, with the same effect. The \r goes as well, so " 3 \r" becomes "3".
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty()) {
      // Compares contents, so a value changed and then set back writes nothing.
      if (bytes == original) {
        out << "Nothing changed.\n";
      } else {
        save(dir, bytes, linkTarget, out);
        out << "Saved.\n";
      }
      return 0;
    }
    if (line == "q") {
      out << "Nothing saved.\n";
      return 0;
    }
    const ValueInfo* chosen = nullptr;
    // With five rows the upper bound is '6', so 1 to 5 pick a row and "6" is looked up as a name
    // and refused. One digit is enough only up to nine rows.
    if (line.size() == 1 && line[0] >= '1' && line[0] < static_cast<char>('1' + values.size())) {
      chosen = &values[static_cast<std::size_t>(line[0] - '1')];
    } else {
      chosen = findValue(line);
    }
    if (!chosen) {
      out << quoted(line) << " is none of them.\n";
      continue;
    }
    // Asks again until the word fits. An empty line goes back to the list with the value kept; so
    // does the end of input, where the outer read then fails too and the menu ends unsaved.
    for (;;) {
      out << chosen->public_.name << " (" << chosen->public_.accepted << "; Enter keeps it): " << std::flush;
      std::string word;
      if (!std::getline(in, word)) break;
      word.erase(0, word.find_first_not_of(" \t"));
      word.erase(word.find_last_not_of(" \t\r") + 1);
      if (word.empty()) break;
      if (auto value = canonicalValue(chosen->public_.name, word)) {
        // Splits the current bytes afresh, so field positions are right even after an earlier
        // change altered the length.
        bytes = withValues(bytes, {{chosen->public_.name, *value}});
        break;
      }
      out << quoted(word) << " is not a " << chosen->public_.name << " the game takes.\n";
    }
  }
}

}  // namespace

const std::vector<OptionsValue>& optionsValues() {
  static const std::vector<OptionsValue> values = [] {
    std::vector<OptionsValue> list;
    for (const ValueInfo& v : table()) list.push_back(v.public_);
    return list;
  }();
  return values;
}

// From what the player typed to what the file holds, whatever the case: "level" with "Easy" gives
// helppo, and "driver" with "FM" gives 2. An unknown name and an unknown word both give nullopt.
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

// Replaces just the text of the named fields and leaves every other byte alone. If a name comes
// twice, the later value wins, as both go to the same map entry. A broken file is thrown with
// status 1, a bad name or value with status 2.
std::string withValues(const std::string& bytes, const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<formats::PlacedOptionsField> fields = checkedFields(bytes);
  std::map<std::size_t, std::string> byField;
  for (const auto& [name, value] : changes) {
    const ValueInfo* info = findValue(name);
    if (!info) throw SetupError("no value called " + quoted(name), 2);
    // A comma, quote or line end inside a value would change how the file splits into fields. The
    // words of the menu and the command line come from the table and hold none of these.
    if (value.find_first_of(",\"\r\n") != std::string::npos || value.empty())
      throw SetupError(quoted(value) + " cannot stand as a value of options.dat", 2);
    byField[fieldOf(info->public_.name)] = value;
  }
  // From the end backwards, so that earlier positions stay valid.
  std::string result = bytes;
  // The map is ordered by field number, so this runs from the highest down. Turning "on" into
  // "off" in field 1 adds a byte; done first, it would leave the position of field 5 one short.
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
  // Folds A to Z only, whatever the locale, unlike lower() above.
  auto asciiLower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  struct stat st {};
  std::string found = kName;
  // lstat, so a link of this name counts even when it leads nowhere; readOptionsDat then reports
  // that.
  if (::lstat((dir + "/" + kName).c_str(), &st) != 0) {
    std::optional<std::string> best;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A directory is listed in no fixed order, so the smallest name is kept: OPTIONS.DAT wins
      // over Options.dat. If the directory can't be read the loop ends, and the plain name is left
      // for the caller to fail on.
      if (asciiLower(name) == kName && (!best || name < *best)) best = name;
    }
    if (best) found = *best;
  }
  return dir + "/" + found;
}

}  // namespace

// Returns the file's bytes unchanged. linkTarget may be null and is set only when options.dat is a
// link, so callers start with an empty string. Every failure is thrown with status 1.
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
    // The directory is resolved as well, so that both paths are compared in the same form even if
    // dir itself is reached through a link.
    char* home = ::realpath(dir.c_str(), nullptr);
    std::string target = resolved ? resolved : "";
    std::string base = home ? home : "";
    std::free(resolved);
    std::free(home);
    if (target.empty()) throw SetupError("options.dat is a link to nothing (the game says \"File not found\")", 1);
    // The slash belongs to the comparison: without it a target in /games/run2 would pass as being
    // inside /games/run.
    if (base.empty() || target.compare(0, base.size() + 1, base + "/") != 0)
      throw SetupError("options.dat is a link leading out of the game directory, to " + target +
                           "; the game cannot read it (\"File not found\"), and setup changes only what the game reads",
                       1);
    // The resolved file is opened, since O_NOFOLLOW refuses a link as the last part of a path.
    file = target;
    if (linkTarget) *linkTarget = target;
  }
  // O_NONBLOCK keeps the open from waiting if the name is a pipe. The type is then tested on the
  // open descriptor, so the answer is about the very file that gets read.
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
    // A signal interrupted the read before any byte came; try again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      throw SetupError(systemError("cannot read " + path), 1);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Tested after each read, so no more than the limit and one buffer is ever held in memory.
    if (bytes.size() > kLargest) {
      ::close(fd);
      throw SetupError(path + " is larger than 1 MiB: not an options.dat", 1);
    }
  }
  ::close(fd);
  return bytes;
}

// Writes a new file beside the old one and puts it in place only when complete. It returns
// normally only once that is done; every other way out is a SetupError with status 1.
void writeOptionsDat(const std::string& dir, const std::string& bytes) {
  const std::string path = optionsPath(dir);
  // The new file keeps the old one's permissions; one that may not be
  // written stays as it is.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0)
    throw SetupError(path + " may not be written (it is read-only)", 1);
  formats::EntryAtName before;
  formats::ReplacingFile file;
  // The entry is looked at before the writing starts, and what was seen goes to begin(); place()
  // answers Taken when another program has put its own file there since.
  if (!formats::lookAtName(path, before) || !file.begin(path, before, "setup"))
    throw SetupError(systemError("cannot write a new options.dat in " + dir), 1);
  std::string failure;
  // finish() runs only if all bytes were taken, and place() further down only if both steps
  // succeeded.
  if (!file.append(bytes) || !file.finish(formats::ReplacingFile::Sync::All))
    failure = systemError("cannot write " + file.temporaryPath());
  if (failure.empty()) {
    switch (file.place()) {
      case formats::ReplacingFile::Placed::Done: return;
      case formats::ReplacingFile::Placed::Taken:
        file.discard();
        throw SetupError("another program put a new options.dat in place meanwhile; it stays, and nothing is saved", 1);
      // The message is made here, ahead of discard(), which might change errno.
      case formats::ReplacingFile::Placed::Failed: failure = systemError("cannot put the new options.dat in place"); break;
    }
  }
  file.discard();
  throw SetupError(failure + "; options.dat is as it was", 1);
}

int setupMain(const std::vector<std::string>& args, const std::string& dir, bool interactive, std::istream& in,
              std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
    usage(out);
    return 0;
  }
  try {
    // An even count includes none at all, which means showing the values or the menu. "setup
    // music" is odd and ends here with status 2.
    if (args.size() % 2 != 0) {
      usage(err);
      throw SetupError("a name without a value: " + quoted(args.back()), 2);
    }
    // Every pair is checked before anything is written.
    std::vector<std::pair<std::string, std::string>> changes;
    for (std::size_t i = 0; i < args.size(); i += 2) {
      const ValueInfo* info = findValue(args[i]);
      if (!info) {
        throw SetupError(quoted(args[i]) + " is none of options.dat's values (stars, music, ship, difficulty, driver)",
                         2);
      }
      auto value = canonicalValue(info->public_.name, args[i + 1]);
      if (!value)
        throw SetupError(quoted(args[i + 1]) + " is not a " + info->public_.name + " the game takes: " +
                             info->public_.accepted, 2);
      changes.emplace_back(info->public_.name, *value);
    }
    std::string linkTarget;
    // Read only after the arguments have been checked, so a mistyped name is reported even where
    // there is no options.dat.
    std::string bytes = readOptionsDat(dir, &linkTarget);
    if (changes.empty()) {
      if (interactive) return menu(dir, bytes, linkTarget, in, out);
      showValues(bytes, dir, false, out);
      return 0;
    }
    std::string changed = withValues(bytes, changes);
    // Values that are already set leave the bytes equal, and nothing is written; an options.dat
    // that is a link then stays one.
    if (changed != bytes) save(dir, changed, linkTarget, out);
    showValues(changed, dir, false, out);
    return 0;
  } catch (const SetupError& problem) {
    err << "setup: " << pc::escapeControls(problem.what()) << "\n";
    return problem.status();
  }
}

}  // namespace apps
