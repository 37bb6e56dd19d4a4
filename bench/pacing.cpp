// The pacing report: runs the laid-out programs headless in turbo and shows
// each stage's virtual duration beside the range it should take, and the
// frame rates at frameDelay 0 and 1500. Usage: bench_pacing [game-dir]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/programs.h"
#include "platform/host/headless.h"
#include "platform/settings.h"
#include "platform/vtime.h"

namespace fs = std::filesystem;

namespace {

struct Range {
  const char* stage;  // "name|other name": the names the programs mark it by
  const char* until;  // the stage that ends it; nullptr: the next mark
  double low, high;
};

// Seconds at speed 1.
const Range kRanges[] = {
    {"logo", nullptr, 4, 10},
    {"PROUDLY PRESENTS", nullptr, 0.5, 2},
    {"launcher pause", nullptr, 2, 4},
    {"alku2 wait", nullptr, 0.5, 2},
    {"GET READY typing|GR typing", nullptr, 1, 3},
    {"GET READY wait", nullptr, 1, 2},
    {"GET READY wipe", nullptr, 1, 3},
    {"launch rise", "setUpGame", 2, 6},  // rise and slide together
    {"game-over dots", nullptr, 0.5, 2},
    {"game-over fade", nullptr, 0.5, 2},
};

double seconds(pc::Nanos n) { return static_cast<double>(n) / 1e9; }

// A copy of the game directory's regular files in a fresh temporary one.
fs::path copyGameDir(const fs::path& from) {
  std::string pattern = (fs::temp_directory_path() / "pc-pacing-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  fs::path to = pattern;
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
  }
  return to;
}

struct Run {
  std::vector<pc::StageMark> marks;
  pc::Nanos end = 0;
};

Run run(const std::string& program, const std::string& script) {
  pc::Settings s;
  s.headless = true;
  s.turbo = true;
  s.audio = false;
  s.startTimeOfDay = 12 * 3600.0;
  s.scriptText = script;
  pc::runHeadless(s, program);
  Run r;
  r.marks = pc::stageMarks();
  r.end = pc::virtualNow();
  return r;
}

bool oneOf(const std::string& name, const std::string& names) {
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = names.find('|', start);
    if (names.compare(start, bar == std::string::npos ? std::string::npos : bar - start, name) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

std::optional<pc::Nanos> markTime(const Run& r, const std::string& names, std::size_t* index = nullptr) {
  for (std::size_t i = 0; i < r.marks.size(); ++i) {
    if (oneOf(r.marks[i].name, names)) {
      if (index) *index = i;
      return r.marks[i].time;
    }
  }
  return std::nullopt;
}

// Frames per second over the first unbroken run of "frame" marks that
// starts at or after `from`: the marks' count over their span, ending at
// the next other mark or at `until` seconds.
std::optional<double> frameRate(const Run& r, pc::Nanos from, const double* until) {
  std::size_t first = 0;
  while (first < r.marks.size() && (r.marks[first].name != "frame" || r.marks[first].time < from)) ++first;
  std::size_t last = first;
  while (last < r.marks.size() && r.marks[last].name == "frame") ++last;
  if (last - first < 2) return std::nullopt;
  pc::Nanos end = last < r.marks.size() ? r.marks[last].time : r.end;
  if (until && last >= r.marks.size()) end = std::min(end, static_cast<pc::Nanos>(*until * 1e9));
  return static_cast<double>(last - first) / seconds(end - r.marks[first].time);
}

// The dearest frame of the first run of frames against the median one (a
// frame that clears the playfield for a re-entering enemy is among them).
std::optional<double> heaviestToMedian(const Run& r) {
  std::vector<pc::Nanos> lengths;
  for (std::size_t i = 0; i + 1 < r.marks.size(); ++i) {
    if (r.marks[i].name != "frame") {
      if (!lengths.empty()) break;
      continue;
    }
    if (r.marks[i + 1].name == "frame") lengths.push_back(r.marks[i + 1].time - r.marks[i].time);
  }
  if (lengths.size() < 10) return std::nullopt;
  pc::Nanos heaviest = *std::max_element(lengths.begin(), lengths.end());
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2), lengths.end());
  return static_cast<double>(heaviest) / static_cast<double>(lengths[lengths.size() / 2]);
}

int failures = 0;

void report(const char* what, std::optional<double> value, double low, double high, const char* unit) {
  if (!value) {
    std::printf("  %-34s %10s   (%g-%g %s)  NOT REACHED\n", what, "-", low, high, unit);
    ++failures;
    return;
  }
  bool ok = *value >= low && *value <= high;
  if (!ok) ++failures;
  std::printf("  %-34s %10.2f   (%g-%g %s)  %s\n", what, *value, low, high, unit, ok ? "ok" : "OUT OF RANGE");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path gameDir = argc > 1 ? fs::path(argv[1]) : fs::path(PC_GAME_DIR);
  apps::registerProjectPrograms();
  fs::path previous = fs::current_path();

  // 1. The whole start: the launcher's intro, the game's start, a minute of
  // play at frameDelay 0, then Q and the game over.
  fs::path dir = copyGameDir(gameDir);
  fs::current_path(dir);
  Run intro = run("starter", "60 tap Q\n75 tap Space\n80 end\n");
  std::printf("Stages at speed 1 (virtual seconds):\n");
  for (const Range& range : kRanges) {
    std::size_t i = 0;
    std::optional<pc::Nanos> start = markTime(intro, range.stage, &i);
    std::optional<double> length;
    if (start) {
      std::optional<pc::Nanos> end;
      if (range.until) end = markTime(intro, range.until);
      else if (i + 1 < intro.marks.size()) end = intro.marks[i + 1].time;
      if (end) length = seconds(*end - *start);
    }
    std::string label = range.stage;
    label.resize(label.find('|') == std::string::npos ? label.size() : label.find('|'));
    if (range.until) label += " .. " + std::string(range.until);
    report(label.c_str(), length, range.low, range.high, "s");
  }
  std::optional<double> fps0 = frameRate(intro, 0, nullptr);
  std::printf("Frame rates (frames per virtual second):\n");
  report("frameDelay 0", fps0, 100, 150, "fps");
  report("heaviest frame / median frame", heaviestToMedian(intro), 1, 1.5, "x");

  // 2. The game alone: F1 fifteen times (frameDelay 1500), then frames.
  fs::current_path(previous);
  fs::remove_all(dir);
  dir = copyGameDir(gameDir);
  fs::current_path(dir);
  std::string script;
  const double firstTap = 20.0, tapGap = 0.2, measureTo = 34.0;
  for (int i = 0; i < 15; ++i) script += std::to_string(firstTap + tapGap * i) + " tap F1\n";
  script += std::to_string(measureTo) + " end\n";
  Run slow = run("menu", script);
  const double lastTap = firstTap + tapGap * 14;
  std::optional<double> fps1500 = frameRate(slow, static_cast<pc::Nanos>((lastTap + 0.5) * 1e9), &measureTo);
  report("frameDelay 1500", fps1500, 50, 75, "fps");

  std::printf("Marks of the first run (repeats counted):\n");
  for (std::size_t i = 0; i < intro.marks.size();) {
    std::size_t j = i;
    while (j < intro.marks.size() && intro.marks[j].name == intro.marks[i].name) ++j;
    std::printf("  %8.3f  %s", seconds(intro.marks[i].time), intro.marks[i].name.c_str());
    if (j - i > 1) std::printf(" x%zu", j - i);
    std::printf("\n");
    i = j;
  }

  fs::current_path(previous);
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
