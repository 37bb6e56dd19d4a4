#include "platform/host/replay_check.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos/process.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/notes.h"
#include "platform/screen/video.h"
#include "platform/settings.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"

#ifndef PC_VERSION
#define PC_VERSION "unknown"
#endif

namespace pc {
namespace {

namespace fs = std::filesystem;

// Padded with zeros to 16 digits, so that equal digests are equal strings and splitPrint can tell
// a digest by its length: 255 becomes 00000000000000ff. The 17th byte is for the terminating null.
std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A file's digest as hex; nullopt when it cannot be read.
std::optional<std::string> fileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The deleter frees the state on every return below; XXH3_createState gives null when memory
  // runs out, hence the test before the reset.
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
  if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  while (in) {
    // The last block is usually a short one: read() then sets failbit, which ends the loop, but
    // gcount() still gives the bytes that arrived, and these have to be hashed too.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets failbit as well, so only badbit tells a read error from a normal end.
  if (in.bad()) return std::nullopt;
  return hex(XXH3_64bits_digest(state.get()));
}

// "MENU.EXE" gives "exe"; a name without a dot, or ending in one, gives "". The cast to unsigned
// char is needed because tolower is undefined for negative char values.
std::string lowerExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// What of the game directory a run depends on: its data (block images,
// ship files, options.dat, the banks, the tune) by content, its programs
// and batch files by name (a directory left behind by `end` has menu.exe
// where it had menu.jod). Captures, traces and recordings are not its data.
enum class Kept { no, byName, byContent };
Kept keptOf(const fs::directory_entry& entry) {
  const std::string extension = lowerExtension(entry.path().filename().string());
  if (extension == "dat" || extension == "joo" || extension == "mid") return Kept::byContent;
  if (extension == "jod" || extension == "exe" || extension == "com" || extension == "bat") return Kept::byName;
  // A name without an extension counts only when programIdOfPath finds a program for it; other
  // such files stay out of the fingerprint.
  if (extension.empty() && programIdOfPath(entry.path().string())) return Kept::byName;
  return Kept::no;
}

}  // namespace

// fs::equivalent asks the file system instead of comparing text, so two spellings of one folder
// match. With `ec` given, a folder that does not exist sets the error and counts as no match, and
// the search goes on.
std::string soundfontNameOf(const std::string& path) {
  if (path.empty()) return path;
  const fs::path p(path);
  for (const std::string& folder : sound::soundfontFolders()) {
    std::error_code ec;
    if (fs::equivalent(p.parent_path(), folder, ec)) return p.filename().string();
  }
  return path;
}

namespace {

// One run's check: the fingerprint taken at power on, a replay's
// expectations and what has differed so far.
struct Check {
  bool taken = false;
  std::vector<std::string> fingerprint;
  bool begun = false;
  bool replaying = false;
  bool lenient = false;
  bool checking = false;  // the recording has a fingerprint or check lines: every second has one
  bool diverged = false;
  bool reachedEnd = false;
  std::map<std::int64_t, std::string> expected;  // second -> digest
  std::vector<std::string> differing;            // what the fingerprints say differs
  std::size_t differingNoted = 0;                // of those, told one by one
  std::int64_t nextSecond = 1;
  std::optional<Nanos> endAt;  // the time of the recording's `end`, once it is the next line
};
Check check;


// "#% file NAME [DIGEST]", "#% soundfont NAME DIGEST": the lines by their
// kind and name, the rest (the digest) as the value.
struct PrintLine {
  std::string kind, name, value;
};
// The line must begin with "#% ", since three characters are dropped unseen. The last blank
// divides name from digest, so "#% file a b.dat 0123456789abcdef" gives kind "file", name "a
// b.dat" and the 16 digits as value.
PrintLine splitPrint(const std::string& line) {
  PrintLine p;
  std::string rest = line.substr(3);
  std::size_t blank = rest.find(' ');
  p.kind = rest.substr(0, blank);
  rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
  // A version stays whole, blanks included, and leaves the name empty.
  if (p.kind == "version") {
    p.value = rest;
    return p;
  }
  blank = rest.rfind(' ');
  if (p.kind == "file" && (blank == std::string::npos || rest.size() - blank - 1 != 16)) {
    p.name = rest;  // a program, by name only
    return p;
  }
  p.name = blank == std::string::npos ? rest : rest.substr(0, blank);
  p.value = blank == std::string::npos ? "" : rest.substr(blank + 1);
  return p;
}

// At most this many differences are told one by one, and named in a
// divergence's line; the rest are counted.
constexpr std::size_t kMostDifferencesTold = 30;

void differs(const std::string& what, const std::string& text) {
  check.differing.push_back(what);
  if (check.differingNoted < kMostDifferencesTold) {
    ++check.differingNoted;
    hostNote("replay: " + text);
  }
}

void differencesTold() {
  if (check.differing.size() > check.differingNoted)
    hostNote("replay: and " + std::to_string(check.differing.size() - check.differingNoted) +
             " more differences from the recording");
}

std::string folderList() {
  std::string text;
  for (const std::string& folder : sound::soundfontFolders()) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

// The recording's fingerprint against this run's: a warning for each
// difference, named.
void compareFingerprints(const std::vector<std::string>& recorded) {
  std::map<std::string, PrintLine> was, is;
  for (const std::string& line : recorded) {
    PrintLine p = splitPrint(line);
    // Keyed by kind and name without the digest, so that a file whose content changed still finds
    // its counterpart. The map's order also gives the notes in order of name.
    was[p.kind + " " + p.name] = p;
  }
  for (const std::string& line : fingerprintLines()) {
    PrintLine p = splitPrint(line);
    is[p.kind + " " + p.name] = p;
  }
  // Version and soundfont: one line each, whatever they name.
  auto single = [](std::map<std::string, PrintLine>& lines, const std::string& kind) -> std::optional<PrintLine> {
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      if (it->second.kind == kind) {
        // Copied before the erase, which destroys the entry and makes `it` unusable. Taking the
        // entry out leaves the rest of the map to the file passes below.
        PrintLine p = it->second;
        lines.erase(it);
        return p;
      }
    }
    return std::nullopt;
  };
  std::optional<PrintLine> wasVersion = single(was, "version"), isVersion = single(is, "version");
  if (wasVersion && isVersion && wasVersion->value != isVersion->value)
    differs("the program", "the recording is of version " + wasVersion->value + ", this PC is version " + isVersion->value);
  std::optional<PrintLine> wasFont = single(was, "soundfont"), isFont = single(is, "soundfont");
  // Two soundfonts of "none" have equal names and empty values, so they pass. The cases below
  // depend on their order: a missing soundfont on either side is dealt with before the file names
  // are compared.
  if (wasFont && isFont && (wasFont->name != isFont->name || wasFont->value != isFont->value)) {
    if (isFont->name == "none") {
      differs("the soundfont", "the recording's soundfont " + wasFont->name + " is not found here (looked in " +
                                   folderList() + "); install it or give --soundfont FILE, or the music differs");
    } else if (wasFont->name == "none") {
      differs("the soundfont", "the recording had no soundfont; this replay uses " + isFont->name);
    } else if (wasFont->value != isFont->value && fs::path(wasFont->name).filename() == fs::path(isFont->name).filename()) {
      differs("the soundfont", "the soundfont " + isFont->name + " differs from the recording's (another file of that name)");
    } else {
      differs("the soundfont", "the recording's soundfont is " + wasFont->name + ", this replay's " + isFont->name);
    }
  }
  for (const auto& [key, p] : was) {
    // This pass finds files that are gone or changed, the next one only those that are new, so no
    // file is reported twice. Programs have an empty value on both sides, so for them only
    // presence counts.
    if (p.kind != "file") continue;
    auto here = is.find(key);
    if (here == is.end()) differs(p.name, p.name + " is missing here (the recording's game directory had it)");
    else if (here->second.value != p.value) differs(p.name, p.name + " differs from the recording's");
  }
  for (const auto& [key, p] : is) {
    if (p.kind == "file" && !was.count(key))
      differs(p.name, p.name + " is here but was not in the recording's game directory");
  }
}

// A recording's own lines of the check, from the text read with the
// settings (the recording is opened once).
void beginReplay() {
  check.begun = true;
  const Settings& s = settings();
  if (s.replayPath.empty() || !s.replayText) return;
  RecordedCheck recorded = parseRecordedCheck(*s.replayText);
  check.expected = std::move(recorded.expected);
  check.checking = !recorded.prints.empty() || !check.expected.empty();
  check.replaying = true;
  check.lenient = s.replayLenient;
  if (!recorded.prints.empty()) compareFingerprints(recorded.prints);
  differencesTold();
}

std::string differingText() {
  std::string text;
  if (check.differing.empty()) {
    text = "no fingerprint differed";
  } else {
    text = "differing from the recording: ";
    const std::size_t named = std::min(check.differing.size(), kMostDifferencesTold);
    for (std::size_t i = 0; i < named; ++i) text += (i > 0 ? ", " : "") + check.differing[i];
    if (check.differing.size() > named) text += " and " + std::to_string(check.differing.size() - named) + " more";
  }
  const std::vector<std::string>& given = settings().replayOverrides;
  if (!given.empty()) {
    text += "; given over the recording's settings: ";
    for (std::size_t i = 0; i < given.size(); ++i) text += (i > 0 ? ", " : "") + given[i];
  }
  return text;
}

}  // namespace

std::vector<std::string> fingerprintLines() {
  // The first answer holds for the whole run, so files the run writes later do not change its
  // fingerprint.
  if (check.taken) return check.fingerprint;
  std::vector<std::string> lines = {std::string("#% version ") + PC_VERSION};
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, which the loop tests: an entry whose type cannot be read is passed
    // over without ending the listing.
    std::error_code typeError;
    if (it->is_regular_file(typeError)) entries.push_back(*it);
  }
  // The file system lists entries in no set order; sorting gives the same files the same sequence
  // of lines.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    switch (keptOf(entry)) {
      case Kept::no:
        break;
      case Kept::byName:
        lines.push_back("#% file " + name);
        break;
      case Kept::byContent:
        lines.push_back("#% file " + name + " " + fileDigest(entry.path().string()).value_or("unreadable"));
        break;
    }
  }
  const std::optional<std::string> font = sound::findSoundfont();
  const std::optional<std::string> fontDigest = font ? fileDigest(*font) : std::nullopt;
  if (font && fontDigest) lines.push_back("#% soundfont " + soundfontNameOf(*font) + " " + *fontDigest);
  else lines.push_back("#% soundfont none");
  check.taken = true;
  check.fingerprint = lines;
  return lines;
}

// The order and width of the parts are part of the digest. Adding, dropping or moving one changes
// its value, so recordings made before such a change would diverge at their first check line.
std::uint64_t stateDigest() {
  const ScreenState& screen = screenState();
  XXH3_state_t* state = XXH3_createState();
  if (!state) return 0;
  XXH3_64bits_reset(state);
  // Hashes the value's own bytes, so it suits only types without padding or pointers; buffers go
  // in by data and size instead.
  auto add = [&](const auto& value) { XXH3_64bits_update(state, &value, sizeof value); };
  add(screen.mode);
  XXH3_64bits_update(state, screen.framebuffer.data(), screen.framebuffer.size());
  for (const Rgb6& colour : screen.palette) XXH3_64bits_update(state, colour.data(), colour.size());
  add(screen.textColour);
  add(screen.cursorRow);
  add(screen.cursorColumn);
  XXH3_64bits_update(state, screen.textCells.data(), screen.textCells.size());
  add(keyboardStateByte());
  add(randomState());
  const std::uint64_t digest = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return digest;
}

void resetReplayCheck() { check = Check{}; }

// Calling this again does nothing until a power-on reset clears `begun`.
void startReplayCheck() {
  if (!check.begun) beginReplay();
}

namespace {

// Ends the replay (but for --replay-lenient) with a line saying why.
void diverge(const std::string& why) {
  check.diverged = true;
  hostNote("replay: " + settings().replayPath + " " + why + "; " + differingText() +
           (check.lenient ? "; going on (--replay-lenient)" : ""));
  if (!check.lenient) throw PowerOff{kDivergedStatus};
}

std::string atSecond(std::int64_t second) { return "second " + std::to_string(second) + " of the PC's clock"; }

}  // namespace

RecordedCheck parseRecordedCheck(const std::string& text) {
  RecordedCheck recorded;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.compare(0, 3, "#% ") == 0) {
      recorded.prints.emplace_back(line);
    } else if (line.compare(0, 3, "#= ") == 0) {
      // "#= SECOND DIGEST": a second of 1 to 18 digits.
      std::size_t digits = 3;
      while (digits < line.size() && digits < 21 && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits == 3 || digits >= line.size() || line[digits] != ' ') continue;
      const std::int64_t second = std::stoll(std::string(line.substr(3, digits - 3)));
      if (second > 0) recorded.expected[second] = std::string(line.substr(digits + 1));
    }
  }
  return recorded;
}

void checkReplayAtRefresh(CheckLineRecorder record) {
  if (!check.begun) beginReplay();
  const bool comparing = check.replaying && check.checking;
  if (!record && !comparing) return;
  const Nanos now = virtualNow();
  if (now < check.nextSecond * kSecond) return;
  const std::int64_t second = now / kSecond;
  check.nextSecond = second + 1;
  const std::string digest = hex(stateDigest());
  if (record) record("#= " + std::to_string(second) + " " + digest);
  if (!comparing || check.diverged) return;
  auto expected = check.expected.find(second);
  if (expected == check.expected.end()) diverge("has no check line for " + atSecond(second));
  else if (expected->second != digest) diverge("diverged from the recorded run at " + atSecond(second));
  else check.expected.erase(expected);  // matched
}

namespace {

// At the end of the replay: the check line due at this refresh (a run
// recorded from a script ends before its last refresh's check; one
// recorded in a window may have it) is compared, and one past the end is a
// fault. Why the replay diverged, or "".
std::string endCheck() {
  check.reachedEnd = true;
  if (!check.checking || check.diverged) return {};
  const Nanos now = virtualNow();
  if (now >= check.nextSecond * kSecond) {
    const std::int64_t second = now / kSecond;
    check.nextSecond = second + 1;
    auto expected = check.expected.find(second);
    if (expected != check.expected.end()) {
      if (expected->second != hex(stateDigest())) return "diverged from the recorded run at " + atSecond(second);
      check.expected.erase(expected);
    }
  }
  if (!check.expected.empty())
    return "has check lines past its end (from " + atSecond(check.expected.begin()->first) + ")";
  return {};
}

}  // namespace

void replayEndsAt(Nanos time) { check.endAt = time; }

bool replayAwaitsChecks() {
  return check.replaying && check.checking && !check.diverged && !check.expected.empty();
}

void replayReachedEnd() {
  if (!check.begun) beginReplay();
  if (!check.replaying) return;
  if (std::string why = endCheck(); !why.empty()) diverge(why);
}

int replayVerdict(int status) {
  if (!check.replaying || status == kDivergedStatus || status == 2) return status;
  if (check.diverged) return kDivergedStatus;  // --replay-lenient went on; the line said why
  // A recorded run that its program ended has its `end` at that moment: a
  // replay whose program ends there too has reached it.
  if (!check.reachedEnd && check.endAt && virtualNow() >= *check.endAt) {
    if (std::string why = endCheck(); !why.empty()) {
      check.diverged = true;
      hostNote("replay: " + settings().replayPath + " " + why + "; " + differingText());
      return kDivergedStatus;
    }
  }
  if (!check.reachedEnd) {
    hostNote("replay: " + settings().replayPath + " stopped at " + atSecond(virtualNow() / kSecond) +
             ", before the recording's end; " + differingText());
    return kDivergedStatus;
  }
  return status;
}

}  // namespace pc
