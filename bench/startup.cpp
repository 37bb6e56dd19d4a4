// Start-up: from process start (just before the fork) to the first picture
// that a program of the game directory presents, for `starter` and for
// `menu` (./menu.jod), with the peak resident set size up to that moment.
// Three ways: under X11 as a player starts it (an Xvfb of the bench's own,
// no video driver chosen, the audio device open: without a sound card SDL's
// disk audio driver writing to /dev/null); with SDL's dummy video driver and
// no audio (no X connection, no renderer probe: named so, kept beside it);
// and headless. In a window a preloaded stand-in for SDL_RenderPresent
// reports the moment of the first presentation and ends the process;
// headless, a script that ends at the first refresh does. Runs in a
// temporary copy of the game directory. Ends with one figure line per case.
// One more X11 case is watched from outside, with nothing preloaded: an X
// client of the bench's own sees the window map (the root's MapNotify) and
// reads the window back (through shared memory, about 1 ms a read) until the
// picture changes from the root's white (the first drawing that reached the
// X server) and until it holds a non-black pixel (the first picture); then
// the program is killed and its peak resident set size read. Each moment is
// the end of the read that saw it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Way { x11Watched, x11, dummy, headless };
const char* wayName(Way way) {
  switch (way) {
    case Way::x11Watched: return "x11-watched";
    case Way::x11: return "x11";
    case Way::dummy: return "window-dummy";
    case Way::headless: return "headless";
  }
  return "";
}

fs::path gameCopy;
std::string xDisplay;  // ":N" of our Xvfb, empty when there is none
pid_t xServer = -1;
std::vector<std::string> figures;

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Xvfb picks a free display itself and names it on a pipe.
bool startXServer() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  xServer = fork();
  if (xServer == 0) {
    close(fds[0]);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(121);
    const std::string fd = std::to_string(fds[1]);
    // A white root: an undrawn window (background None) shows white, so
    // a first picture of black is still seen as a drawing.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1440x24", "-wr", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(122);
  }
  close(fds[1]);
  char text[32] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  if (xServer < 0 || got <= 0) return false;
  xDisplay = ":" + std::to_string(std::atoi(text));
  return true;
}

struct Start {
  double seconds = -1;  // fork to first picture (windowed) or to the end (headless)
  double peakMegabytes = 0;
  double mapSeconds = -1, drawSeconds = -1;  // watched from outside only
};

Display* watcher = nullptr;  // the bench's own X connection

// A window that went away while being read back is not a fault of the bench.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// What a read-back of the window holds.
enum class Picture { undrawn, black, picture };

// The read-back goes through shared memory: over the socket 4 MB took some
// 6 ms a read, late by that much and in the server's way.
struct SharedImage {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
};
SharedImage sharedImage(int width, int height) {
  SharedImage s;
  const int screen = DefaultScreen(watcher);
  const auto depth = static_cast<unsigned>(DefaultDepth(watcher, screen));
  s.image = XShmCreateImage(watcher, DefaultVisual(watcher, screen), depth, ZPixmap, nullptr, &s.segment,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!s.image) return s;
  const std::size_t bytes = static_cast<std::size_t>(s.image->bytes_per_line) * static_cast<std::size_t>(height);
  s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = s.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(s.segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    if (s.segment.shmid >= 0) shmctl(s.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(s.image);
    s.image = nullptr;
    return s;
  }
  s.segment.shmaddr = s.image->data = static_cast<char*>(address);
  s.segment.readOnly = False;
  XShmAttach(watcher, &s.segment);
  XSync(watcher, False);
  shmctl(s.segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  return s;
}
void freeSharedImage(SharedImage& s) {
  if (!s.image) return;
  XShmDetach(watcher, &s.segment);
  XSync(watcher, False);
  shmdt(s.segment.shmaddr);
  s.image->data = nullptr;
  XDestroyImage(s.image);
  s.image = nullptr;
}

Picture readBack(Window window, SharedImage& shared) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(watcher, window, &a) || a.width <= 0 || a.height <= 0) return Picture::undrawn;
  if (!shared.image || shared.image->width != a.width || shared.image->height != a.height) {
    freeSharedImage(shared);
    shared = sharedImage(a.width, a.height);
    if (!shared.image) return Picture::undrawn;
  }
  XImage* image = shared.image;
  if (!XShmGetImage(watcher, window, image, 0, 0, AllPlanes)) return Picture::undrawn;
  bool white = true, black = true;
  const bool packed = image->bits_per_pixel == 32;  // Xvfb's 24-bit depth: read the words straight
  for (int y = 0; y < a.height && (white || black); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = 0; x < a.width; ++x) {
      const unsigned long pixel = (packed ? row[x] : XGetPixel(image, x, y)) & 0xFFFFFFUL;
      if (pixel != 0xFFFFFFUL) white = false;
      if (pixel != 0) black = false;
      if (!white && !black) break;
    }
  }
  return white ? Picture::undrawn : black ? Picture::black : Picture::picture;
}

// Waits for the child's window to map, then reads it back until a picture
// shows; times are from `start`. Gives up after 10 s or when the child ends.
bool watchWindow(pid_t child, long long start, Start& result) {
  const long long deadline = start + 10000000000LL;
  Window window = 0;
  SharedImage shared;
  struct Release {
    SharedImage& s;
    ~Release() { freeSharedImage(s); }
  } release{shared};
  while (monotonicNanos() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    if (!window) {
      pollfd p{ConnectionNumber(watcher), POLLIN, 0};
      if (!XPending(watcher)) poll(&p, 1, 5);
      while (XPending(watcher)) {
        XEvent e;
        XNextEvent(watcher, &e);
        if (e.type == MapNotify && !window) {
          window = e.xmap.window;
          result.mapSeconds = static_cast<double>(monotonicNanos() - start) / 1e9;
        }
      }
      continue;
    }
    const Picture seen = readBack(window, shared);
    const double now = static_cast<double>(monotonicNanos() - start) / 1e9;
    if (seen != Picture::undrawn && result.drawSeconds < 0) result.drawSeconds = now;
    if (seen == Picture::picture) {
      result.seconds = now;
      return true;
    }
    usleep(500);
  }
  return false;
}

Start startOnce(const std::string& program, Way way) {
  Start result;
  if (watcher) {  // the last run's windows are not this one's
    XSync(watcher, False);
    while (XPending(watcher)) {
      XEvent e;
      XNextEvent(watcher, &e);
    }
  }
  int fds[2];
  if (pipe(fds) != 0) return result;
  const long long start = monotonicNanos();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (chdir(gameCopy.c_str()) != 0) _exit(120);
    const std::string fd = std::to_string(fds[1]);
    setenv("PC_FIRST_PRESENT_FD", fd.c_str(), 1);
    std::vector<std::string> words = {"./" + program};
    switch (way) {
      case Way::x11Watched:
        setenv("DISPLAY", xDisplay.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        if (!std::getenv("SDL_AUDIODRIVER") && !fs::exists("/dev/snd")) {
          setenv("SDL_AUDIODRIVER", "disk", 1);
          setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        }
        words.push_back("--scale=4");
        break;
      case Way::x11:
        setenv("LD_PRELOAD", PC_FIRST_PRESENT_SHIM, 1);
        setenv("DISPLAY", xDisplay.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        if (!std::getenv("SDL_AUDIODRIVER") && !fs::exists("/dev/snd")) {
          setenv("SDL_AUDIODRIVER", "disk", 1);
          setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        }
        words.push_back("--scale=4");
        break;
      case Way::dummy:
        setenv("LD_PRELOAD", PC_FIRST_PRESENT_SHIM, 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        words.push_back("--no-audio");
        words.push_back("--scale=4");
        break;
      case Way::headless:
        words.push_back("--no-audio");
        words.push_back("--headless");
        words.push_back("--script=first.script");
        break;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(121);
    execv(argv[0], argv.data());
    _exit(122);
  }
  close(fds[1]);
  if (way == Way::x11Watched) {
    close(fds[0]);
    const bool seen = watchWindow(child, start, result);
    kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!seen) result.seconds = -1;
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
  }
  char text[64] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const bool windowed = way != Way::headless;
  const long long end = windowed ? (got > 0 ? std::atoll(text) : -1) : monotonicNanos();
  if (end < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  result.seconds = static_cast<double>(end - start) / 1e9;
  // The child's peak over its life; before the exec it was a copy of this
  // small bench, so the figure is the program's.
  result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void startUp(benchmark::State& state, const std::string& program, Way way) {
  if ((way == Way::x11 || way == Way::x11Watched) && xDisplay.empty()) {
    state.SkipWithError("no Xvfb to start under X11");
    return;
  }
  if (way == Way::x11Watched && !watcher) {
    state.SkipWithError("no X connection to watch the window from");
    return;
  }
  std::vector<double> times, peaks, maps, draws;
  for (auto _ : state) {
    const Start s = startOnce(program, way);
    if (s.seconds < 0) {
      state.SkipWithError("the program did not start (is the game directory built?)");
      return;
    }
    state.SetIterationTime(s.seconds);
    times.push_back(s.seconds);
    peaks.push_back(s.peakMegabytes);
    maps.push_back(s.mapSeconds);
    draws.push_back(s.drawSeconds);
  }
  state.counters["median_ms"] = median(times) * 1e3;
  state.counters["peak_rss_MB"] = median(peaks);
  char line[300];
  if (way == Way::x11Watched) {
    std::snprintf(line, sizeof line,
                  "figure: startup %s x11 watched from outside (Xvfb, nothing preloaded): window mapped at %.0f ms, "
                  "first drawing at %.0f ms, first non-black picture at %.0f ms (%.0f-%.0f), peak RSS %.0f MB "
                  "(medians of %zu)",
                  program.c_str(), median(maps) * 1e3, median(draws) * 1e3, median(times) * 1e3,
                  *std::min_element(times.begin(), times.end()) * 1e3,
                  *std::max_element(times.begin(), times.end()) * 1e3, median(peaks), times.size());
    figures.push_back(line);
    return;
  }
  std::snprintf(line, sizeof line, "figure: startup %s %s: %.0f ms to the first picture, peak RSS %.0f MB (medians of %zu)",
                program.c_str(),
                way == Way::x11         ? "x11 (Xvfb, as a player starts it)"
                : way == Way::dummy     ? "window, dummy video driver, no audio"
                                        : "headless",
                median(times) * 1e3, median(peaks), times.size());
  figures.push_back(line);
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
  if (!startXServer()) std::fprintf(stderr, "bench_startup: Xvfb did not start; the x11 cases are skipped\n");
  if (!xDisplay.empty()) {
    watcher = XOpenDisplay(xDisplay.c_str());
    if (watcher) {
      XSetErrorHandler(ignoreXError);
      XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
      XSync(watcher, False);
    }
  }
  for (const char* program : {"starter", "menu.jod"}) {
    for (const Way way : {Way::x11Watched, Way::x11, Way::dummy, Way::headless}) {
      const std::string name = std::string("startup/") + program + "/" + wayName(way);
      benchmark::RegisterBenchmark(name.c_str(), startUp, program, way)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(20);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (watcher) XCloseDisplay(watcher);
  if (xServer > 0) {
    kill(xServer, SIGTERM);
    waitpid(xServer, nullptr, 0);
  }
  for (const std::string& line : figures) std::puts(line.c_str());
  if (!std::getenv("SDL_AUDIODRIVER") && !fs::exists("/dev/snd"))
    std::puts("(x11: no sound card, the audio device is SDL's disk audio driver writing to /dev/null)");
  fs::remove_all(gameCopy);
  return 0;
}
