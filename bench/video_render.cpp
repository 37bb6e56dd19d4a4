// Rendering a replay to video: a 60-second scripted run of the whole flow
// (launcher, batch file, music, play) is recorded, then its replay rendered
// headless with --turbo to .mkv (FFV1 + FLAC, 1280x960) and to .mp4 (H.264 +
// AAC). Prints the wall time and the CPU time of every render (all threads)
// and the medians; real time would be 60 s. Runs the laid-out programs in a
// temporary copy of the game directory, each render in a fresh copy.
// Usage: bench_video_render [REPETITIONS]   (default 3)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double cpuSeconds(const rusage& r) {
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

struct Run {
  double wall = -1;
  double cpu = -1;
};

// Runs ./starter with `words` in `dir`; wall and CPU seconds, or -1 on failure.
Run runStarter(const fs::path& dir, std::vector<std::string> words) {
  Run result;
  std::fflush(stdout);  // the child must not write our buffered lines again
  const double start = monotonicSeconds();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    words.insert(words.begin(), "./starter");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(121);
    execv(argv[0], argv.data());
    _exit(122);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return result;
  }
  result.wall = monotonicSeconds() - start;
  result.cpu = cpuSeconds(usage);
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string pattern = (fs::temp_directory_path() / "pc-bench-video-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  // The video module, where a copy of the build's game directory looks for it.
  fs::create_directories(work / "lib");
  fs::copy(fs::path(PC_GAME_DIR).parent_path() / "lib" / "nebula-run", work / "lib" / "nebula-run",
           fs::copy_options::recursive);
  auto freshGame = [&] {
    fs::remove_all(work / "game");
    fs::copy(PC_GAME_DIR, work / "game", fs::copy_options::recursive);
    return work / "game";
  };
  std::ofstream(work / "play.txt") << "0 tap Esc\n4 tap Esc\n5 mouse 100 60\n6 button left down\n"
                                      "15 mouse 200 150\n25 mouse 60 30\n30 tap Q\n34 tap Space\n"
                                      "40 tap Esc\n44 tap Esc\n45 mouse 150 100\n60 end\n";
  const std::string recording = (work / "rec.txt").string();
  if (runStarter(freshGame(), {"--headless", "--turbo", "--start-time", "12:00", "--script",
                               (work / "play.txt").string(), "--record", recording})
          .wall < 0) {
    std::fprintf(stderr, "bench_video_render: the recording run failed\n");
    return 1;
  }
  int failures = 0;
  std::printf("Rendering the replay of a 60-second run, headless with --turbo (real time: 60 s)\n");
  for (const char* file : {"run.mkv", "run.mp4"}) {
    std::vector<double> walls, cpus;
    for (int i = 0; i < repetitions; ++i) {
      Run r = runStarter(freshGame(), {"--headless", "--turbo", "--replay", recording, "--video",
                                       (work / file).string()});
      if (r.wall < 0) {
        ++failures;
        continue;
      }
      walls.push_back(r.wall);
      cpus.push_back(r.cpu);
      std::printf("  %s: %.1f s wall, %.1f s CPU\n", file, r.wall, r.cpu);
    }
    std::printf("%s 1280x960, median of %zu: %.1f s wall, %.1f s CPU (all threads)\n", file, walls.size(),
                median(walls), median(cpus));
  }
  fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
