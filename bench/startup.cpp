// Start-up: from process start (just before the fork) to the first frame
// that a program of the game directory presents, for `starter` and for
// `menu` (./menu.jod), in a window and headless. Windowed, a preloaded
// stand-in for SDL_RenderPresent reports the moment of the first
// presentation and ends the process; headless, a script that ends at the
// first refresh does. Runs in a temporary copy of the game directory.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gameCopy;

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Runs `program` with `arguments` in the game copy; returns the seconds from
// the fork to the first presentation (windowed) or to the end (headless),
// or a negative value on failure.
double startOnce(const std::string& program, bool windowed) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const long long start = monotonicNanos();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (chdir(gameCopy.c_str()) != 0) _exit(120);
    const std::string fd = std::to_string(fds[1]);
    setenv("PC_FIRST_PRESENT_FD", fd.c_str(), 1);
    std::vector<std::string> words = {"./" + program, "--no-audio"};
    if (windowed) {
      setenv("LD_PRELOAD", PC_FIRST_PRESENT_SHIM, 1);
      setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "dummy", 1);
      words.push_back("--scale=4");
    } else {
      words.push_back("--headless");
      words.push_back("--script=first.script");
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(121);
    execv(argv[0], argv.data());
    _exit(122);
  }
  close(fds[1]);
  char text[64] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const long long end = windowed ? (got > 0 ? std::atoll(text) : -1) : monotonicNanos();
  if (end < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(end - start) / 1e9;
}

void startUp(benchmark::State& state, const std::string& program, bool windowed) {
  for (auto _ : state) {
    const double seconds = startOnce(program, windowed);
    if (seconds < 0) {
      state.SkipWithError("the program did not start (is the game directory built?)");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

bool copyGameDirectory() {
  std::string pattern = (fs::temp_directory_path() / "pc-startup-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  gameCopy = pattern;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(PC_GAME_DIR)) {
    if (!entry.is_regular_file()) continue;
    fs::copy_file(entry.path(), gameCopy / entry.path().filename(), fs::copy_options::copy_symlinks, error);
    if (error) return false;
  }
  std::FILE* script = std::fopen((gameCopy / "first.script").c_str(), "w");
  if (!script) return false;
  std::fputs("0 end\n", script);
  std::fclose(script);
  return fs::exists(gameCopy / "starter") && fs::exists(gameCopy / "menu.jod");
}

}  // namespace

int main(int argc, char** argv) {
  if (!copyGameDirectory()) {
    std::fprintf(stderr, "bench_startup: cannot copy the game directory %s\n", PC_GAME_DIR);
    return 1;
  }
  for (const char* program : {"starter", "menu.jod"}) {
    for (const bool windowed : {true, false}) {
      const std::string name = std::string("startup/") + program + (windowed ? "/window" : "/headless");
      benchmark::RegisterBenchmark(name.c_str(), startUp, program, windowed)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(20);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(gameCopy);
  return 0;
}
