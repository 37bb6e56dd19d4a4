// Rendering a replay to video: a 60-second scripted run of the whole flow
// (launcher, batch file, music, play) is recorded, then its replay rendered
// headless with --turbo to .mkv (FFV1 + FLAC, 1280x960) and to .mp4 (H.264 +
// AAC). Prints the wall time and the CPU time of every render (all threads)
// and the medians, and the times real time (60 s / wall). Beside them the
// floor: FFmpeg's own program encoding the same frames (those of a
// lossless render at 640x480, decoded by a second ffmpeg into a pipe, scaled
// up nearest-neighbour) with the same settings and as many threads, the
// picture alone, each of its 4,201 frames encoded; its own wall and CPU time. Runs the laid-out programs in a
// temporary copy of the game directory, each render in a fresh copy.
// Usage: bench_video_render [REPETITIONS]   (default 3)
#include <sched.h>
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

// `ffmpeg DECODE... -` piped into `ffmpeg ENCODE...`: the encoder's wall
// and CPU seconds, or -1 on failure.
Run runEncoderFed(std::vector<std::string> decode, std::vector<std::string> encode) {
  Run result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  auto start = [](std::vector<std::string> words, int in, int out, int closing) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      if (in >= 0) dup2(in, 0);
      if (out >= 0) dup2(out, 1);
      close(closing);
      words.insert(words.begin(), "ffmpeg");
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(122);
    }
    return child;
  };
  const pid_t decoder = start(std::move(decode), -1, pipeEnds[1], pipeEnds[0]);
  const double began = monotonicSeconds();
  const pid_t encoder = start(std::move(encode), pipeEnds[0], -1, pipeEnds[1]);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  int status = 0, decoded = 0;
  rusage usage{};
  const bool encoded = encoder > 0 && wait4(encoder, &status, 0, &usage) == encoder && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
  result.wall = monotonicSeconds() - began;
  if (decoder <= 0 || waitpid(decoder, &decoded, 0) != decoder || !WIFEXITED(decoded) || WEXITSTATUS(decoded) != 0 ||
      !encoded) {
    return Run{};
  }
  result.cpu = cpuSeconds(usage);
  return result;
}

int cpusAvailable() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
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
  const std::string threads = std::to_string(std::min(cpusAvailable(), 16));
  std::printf("Rendering the replay of a 60-second run, headless with --turbo (real time: 60 s), %s CPUs\n",
              threads.c_str());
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
    std::printf("%s 1280x960, median of %zu: %.2f s wall (%.2f times real time), %.1f s CPU (all threads)\n", file,
                walls.size(), median(walls), 60 / median(walls), median(cpus));
  }
  // The floor: the frames of a lossless render at 640x480 (a pipe carries
  // a quarter of the bytes), scaled nearest-neighbour to 1280x960 and
  // encoded by FFmpeg's program.
  if (runStarter(freshGame(), {"--headless", "--turbo", "--replay", recording, "--video",
                               (work / "half.mkv").string(), "--video-scale", "2"})
          .wall < 0) {
    std::fprintf(stderr, "bench_video_render: the render for the floor failed\n");
    return 1;
  }
  const std::vector<std::string> decode = {"-v", "error", "-threads", threads, "-i", (work / "half.mkv").string(),
                                           "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr0", "-"};
  const std::vector<std::string> input = {"-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", "640x480",
                                          "-r", "70", "-i", "-", "-threads", threads, "-vf",
                                          "scale=1280:960:flags=neighbor"};
  struct Floor {
    const char* what;
    std::vector<std::string> options;
  };
  const Floor floors[] = {
      {"ffmpeg FFV1 (level 3, 16 slices, all key frames)", {"-c:v", "ffv1", "-level", "3", "-slices", "16", "-g", "1"}},
      {"ffmpeg libx264 (veryfast, CRF 18, BGR0 to YUV 4:2:0 by libswscale)",
       {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-g", "140"}},
  };
  for (const Floor& floor : floors) {
    std::vector<std::string> encode = input;
    encode.insert(encode.end(), floor.options.begin(), floor.options.end());
    for (const char* last : {"-f", "null", "-"}) encode.emplace_back(last);
    std::vector<double> walls, cpus;
    for (int i = 0; i < repetitions; ++i) {
      Run r = runEncoderFed(decode, encode);
      if (r.wall < 0) {
        ++failures;
        continue;
      }
      walls.push_back(r.wall);
      cpus.push_back(r.cpu);
    }
    std::printf("floor, %s, %s threads, the picture alone, median of %zu: %.2f s wall (%.2f times real time), "
                "%.1f s CPU\n",
                floor.what, threads.c_str(), walls.size(), median(walls), 60 / median(walls), median(cpus));
  }
  fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
