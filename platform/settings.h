#pragma once
// The PC's own settings: command-line options and environment variables of
// the PC, never read by the programs themselves.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

inline constexpr const char* kDefaultBlaster = "A220 I5 D1 H5 P330 T6";

struct Settings {
  double speed = 1.0;                    // scales the cost model (2 = twice as fast)
  bool turbo = false;                    // never sleep (tests)
  std::optional<double> startTimeOfDay;  // seconds since midnight; wall clock when unset
  int scale = 0;                         // window scale, 0 = fit the desktop
  bool fullscreen = false;
  std::string renderer = "auto";        // window: "auto", "gpu" or "software"
  bool headless = false;
  std::string script;                    // headless input script (a file)
  std::string scriptText;                // headless input script given as text (tests)
  std::string wavPath;                   // headless: write the audio here
  std::string tracePath;                 // menu: one JSON line of play state per frame
  std::string screenshotDir = ".";
  std::string soundfont;                 // General MIDI soundfont; empty = search
  float volume = 1.0f;                   // output volume 0-1
  bool audio = true;                     // false: no audio output at all
  std::optional<std::string> blaster;    // BLASTER of the PC's DOS environment
  std::string recordPath;                // write the host's input here as an input script
  std::string replayPath;                // a recording: its script and its settings
  int locks = -1;                        // Num Lock 1 | Caps Lock 2 at power on; -1: the host's
  std::string videoPath;                 // render the screen and audio to this .mp4 or .mkv
  int videoScale = 4;                    // video size in multiples of 320x240
};

const Settings& settings();
Settings& mutableSettings();

// What the PC's command line asks for.
struct CommandLine {
  Settings settings;
  bool help = false;
  std::vector<std::string> words;  // what is not an option: program and its arguments
  std::string stampId;             // --stamp-program ID FILE: write a program file
  std::string stampPath;
  bool writeSettingsTemplate = false;  // --write-settings-template: the installed first start
  std::vector<std::string> notes;      // settings-file lines the PC could not use
};

// A bad option or environment value; the message names it.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The settings file first (its bad lines become notes), then environment
// variables over it, then the options over them. Throws SettingsError for an
// unknown option or an odd value of a variable or an option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const EnvironmentLookup& environment);

// The settings file's template: every setting of the option table, commented
// out at its default.
std::string settingsTemplate();

// "HH:MM[:SS[.cc]]" as seconds since midnight; nullopt when it is not a time.
std::optional<double> parseTimeOfDay(const std::string& text);

// The container a video file name asks for, by its extension.
enum class VideoFormat { mp4, mkv };
std::optional<VideoFormat> videoFormatOf(const std::string& path);

// The settings a recording's header names ("#! NAME VALUE" lines), the ones
// that change a run; replaying applies them. A line it cannot use throws
// SettingsError naming the file and the line.
inline constexpr const char* kReplaySettings[] = {"start-time", "speed", "turbo", "blaster", "soundfont",
                                                  "volume", "no-audio", "locks"};

// The text `--help` shows.
std::string helpText(const std::string& programName);

}  // namespace pc
