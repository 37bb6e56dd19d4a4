#pragma once
// The PC's own settings: command-line options and environment variables of
// the PC, never read by the programs themselves.
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
  std::string screenshotDir;              // F12, Shift+F12, script captures; empty: the defaults below
  std::string pictureDir;                // F12's default (the installed game's pictures folder); empty: .
  std::string videoDir;                  // Shift+F12's default (its videos folder); empty: .
  std::string soundfont;                 // General MIDI soundfont; empty = search
  float volume = 1.0f;                   // output volume 0-1
  bool audio = true;                     // false: no audio output at all
  std::optional<std::string> blaster;    // BLASTER of the PC's DOS environment
  std::string recordPath;                // write the host's input here as an input script
  std::string replayPath;                // a recording: its script and its settings
  std::shared_ptr<const std::string> replayText;  // that recording, read once when the settings were read
  bool replayLenient = false;            // a replay that diverges goes on to its end
  std::vector<std::string> replayOverrides;  // options given over a recording's settings ("--no-audio")
  int locks = -1;                        // Num Lock 1 | Caps Lock 2 at power on; -1: the host's
  std::string videoPath;                 // render the screen and audio to this .mp4 or .mkv
  int videoScale = 4;                    // video size in multiples of 320x240
  int gamepadSpeed = 160;                // pointer pixels a second at the stick's full deflection
  int gamepadDeadZone = 20;              // percent of full deflection that moves nothing

  bool operator==(const Settings&) const = default;
};

const Settings& settings();
Settings& mutableSettings();

// What the PC's command line asks for.
struct CommandLine {
  Settings settings;
  bool help = false;
  bool version = false;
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

// The settings file's template: every setting of the option table, commented
// out at its default. `docs` is where docs/*.md are ("docs" in the source
// tree; the installed game's own folder of them).
std::string settingsTemplate(const std::string& docs = "docs");

// "HH:MM[:SS[.cc]]" as seconds since midnight; nullopt when it is not a time.
std::optional<double> parseTimeOfDay(const std::string& text);
// Seconds since midnight as "HH:MM:SS.cc", to the nearest hundredth.
std::string formatTimeOfDay(double seconds);

// The container a video file name asks for, by its extension.
enum class VideoFormat { mp4, mkv };
std::optional<VideoFormat> videoFormatOf(const std::string& path);

// The text `--help` shows; `docs` as for settingsTemplate.
std::string helpText(const std::string& programName, const std::string& docs = "docs");

// A key or control and what it does, as --help and the manual list them.
struct ControlRow {
  const char* control;
  const char* action;
  bool windowOwn = false;  // a key the window keeps: the PC never sees it
};
// The window's own keys (never passed to the PC) and the PC keys a player
// asks about.
std::span<const ControlRow> windowKeys();
// The window's own keys of that table in a phrase: "F12, Shift+F12, ... and Right Ctrl+G".
std::string windowOwnKeysPhrase();
// The gamepad, as the window maps it onto the PC's mouse and keyboard.
std::span<const ControlRow> gamepadControls();
// How to leave the game: one paragraph.
extern const char* const kHowToQuit;

// One row per option of the PC: all that the parser, `--help`, the
// settings-file template, a recording's header ("#! NAME VALUE" lines) and
// the table of docs/settings.md know of it. A new setting is a field of
// Settings and a row here (and a row of the docs, which a test compares);
// nothing else lists the settings. Iterate with
//   for (const SettingRow& row : settingRows()) ...
// in the order --help shows them.
enum class SettingType {
  flag,        // 1 or 0 (yes/no, true/false, on/off); an option without a value
  number,      // a decimal number from low to high
  integer,     // a whole number from low to high
  timeOfDay,   // HH:MM[:SS[.cc]]
  choice,      // one of the words of `argument`, split at '|'
  text,        // any text; the row's store checks it
  path,        // a file or directory name; in the settings file ~ is $HOME
  inputFile,   // a path the run reads: in the settings file a regular file
  outputFile,  // a path the run writes: in the settings file a place it can
};

struct SettingValue {
  bool flag = false;
  double number = 0.0;
  std::string text;  // as given (a path with its ~ expanded)
};

struct SettingRow {
  const char* name;          // the option, without its "--"
  const char* argument;      // what --help shows after it; nullptr for a flag
  const char* variable;      // environment variable, or nullptr
  const char* fileKey;       // name in the settings file, or nullptr
  const char* replayKey;     // name in a recording's header, or nullptr
  SettingType type;
  double low, high;          // the range of a number or an integer
  const char* defaultValue;  // as the template writes it; "" for none
  const char* help;          // --help's line (the variable is added)
  // Puts the value into the command line; throws SettingsError (starting
  // with `what`) for a value the type lets through but the setting cannot use.
  void (*store)(CommandLine& line, const std::string& what, const SettingValue& value);
  // A row with a replayKey: its value as a recording's header gives it, the
  // value that store reads back; nullopt for no line.
  std::optional<std::string> (*recorded)(const Settings& settings) = nullptr;
  const char* shortName = nullptr;  // "h": the option's one-letter form -h, or none
};

std::span<const SettingRow> settingRows();
const SettingRow* findSetting(const std::string& name);

// A recording's header lines ("#! NAME VALUE\n") of the settings a run had:
// every row with a replayKey, in the rows' order.
std::string replayHeaderLines(const Settings& run);

}  // namespace pc
