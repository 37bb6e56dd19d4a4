/*
 * Holds one table of the PC's options and builds from it the --help text, the settings-file
 * template and the header lines of a recording. A row's store function puts a parsed value into
 * the CommandLine it is handed; where the setting belongs in a recording, its recorded function
 * turns the field back into text that store can read. The two directions have to agree, or a
 * replay would run with other settings than its recording. The helpers for times of day and video
 * names serve those rows, and the key and gamepad tables feed the help text. The process-wide
 * Settings object stands apart from all this, as no row touches it.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>


namespace pc {
namespace {

// Starts with the defaults of Settings and is reachable from outside through settings() and
// mutableSettings(), which return the same object. A change made through the second is seen at
// once by whoever holds the first's reference.
Settings current;

using Type = SettingType;

// The rows of settingRows(); see settings.h.
constexpr SettingRow kRows[] = {
    {"speed", "X", "PC_SPEED", "speed", "speed", Type::number, 0.05, 100.0, "1",
     "speed of the PC, 1 = as tuned (0.05-100)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.speed = v.number; },
     [](const Settings& s) -> std::optional<std::string> {
       // 17 significant digits bring a double back bit for bit, so a replay scales its costs by
       // exactly the recorded speed. The longest such text, with sign, point and exponent, fits in
       // the 32 bytes.
       char text[32];
       std::snprintf(text, sizeof text, "%.17g", s.speed);
       return text;
     }},
    {"turbo", nullptr, "PC_TURBO", "turbo", "turbo", Type::flag, 0, 0, "0", "never wait for real time (tests)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.turbo = v.flag; },
     [](const Settings& s) -> std::optional<std::string> { return s.turbo ? std::optional<std::string>("1") : std::nullopt; }},
    {"start-time", "HH:MM[:SS[.cc]]", "PC_START_TIME", "start-time", "start-time", Type::timeOfDay, 0, 0, "",
     "time of day at power on (default: the wall clock)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.startTimeOfDay = v.number; },
     [](const Settings& s) -> std::optional<std::string> {
       // With no start time set there is no header line. The time is written to the hundredth,
       // which is also the finest step parseTimeOfDay reads.
       return s.startTimeOfDay ? std::optional<std::string>(formatTimeOfDay(*s.startTimeOfDay)) : std::nullopt;
     }},
    {"scale", "N", "PC_SCALE", "scale", nullptr, Type::integer, 0, 16, "0",
     "window size in multiples of 320x240, 0 = fit the desktop (0-16)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.scale = static_cast<int>(v.number); }},
    {"fullscreen", nullptr, "PC_FULLSCREEN", "fullscreen", nullptr, Type::flag, 0, 0, "0",
     "start in full screen (Alt+Enter toggles)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.fullscreen = v.flag; }},
    {"renderer", "auto|gpu|software", "PC_RENDERER", "renderer", nullptr, Type::choice, 0, 0, "auto",
     "how the window draws: auto (GPU when there is one), gpu, software (no GL)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.renderer = v.text; }},
    {"headless", nullptr, "PC_HEADLESS", "headless", nullptr, Type::flag, 0, 0, "0",
     "no window and no audio device; runs the input script",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.headless = v.flag; }},
    {"script", "FILE", "PC_SCRIPT", "script", nullptr, Type::inputFile, 0, 0, "",
     "input script, headless or in the window (see docs/script.md)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.script = v.text; }},
    {"wav", "FILE", "PC_WAV", "wav", nullptr, Type::outputFile, 0, 0, "",
     "write the audio to this WAV file (headless: what it would have played)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.wavPath = v.text; }},
    {"trace", "FILE", "PC_TRACE", "trace", nullptr, Type::outputFile, 0, 0, "",
     "the game writes one JSON line of play state per frame",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.tracePath = v.text; }},
    {"screenshot-dir", "DIR", nullptr, "screenshot-dir", nullptr, Type::path, 0, 0, "",
     "where F12, Shift+F12 and script captures are written (default: the current directory; "
     "the installed game: the pictures and videos folders)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.screenshotDir = v.text; }},
    {"soundfont", "FILE", "PC_SOUNDFONT", "soundfont", "soundfont", Type::path, 0, 0, "",
     "General MIDI soundfont (default: search the system)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.soundfont = v.text; },
     [](const Settings& s) -> std::optional<std::string> { return s.soundfont.empty() ? std::nullopt : std::optional<std::string>(s.soundfont); }},
    {"volume", "0-100", "PC_VOLUME", "volume", "volume", Type::integer, 0, 100, "100",
     "output volume in percent (default 100)",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       // The option is in percent and the field runs from 0 to 1: 35 is stored as 0.35. The
       // recorded function below rounds instead of truncating, because the float times 100 can
       // land just under the whole number.
       l.settings.volume = static_cast<float>(v.number) / 100.0f;
     },
     [](const Settings& s) -> std::optional<std::string> { return std::to_string(std::lround(s.volume * 100.0f)); }},
    {"no-audio", nullptr, nullptr, "no-audio", "no-audio", Type::flag, 0, 0, "0", "no audio output at all",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.audio = !v.flag; },
     [](const Settings& s) -> std::optional<std::string> { return s.audio ? std::nullopt : std::optional<std::string>("1"); }},
    {"blaster", "TEXT", "PC_BLASTER", "blaster", "blaster", Type::text, 0, 0, kDefaultBlaster,
     "BLASTER value of the PC's DOS environment; empty: not set",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.blaster = v.text; },
     [](const Settings& s) -> std::optional<std::string> { return s.blaster.value_or(kDefaultBlaster); }},
    {"record", "FILE", "PC_RECORD", "record", nullptr, Type::outputFile, 0, 0, "",
     "write the player's input to FILE as an input script",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.recordPath = v.text; }},
    {"replay", "FILE", nullptr, "replay", nullptr, Type::inputFile, 0, 0, "",
     "replay a recording: its script with the settings it names",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       // A recording is itself an input script with header lines, so its path goes into both
       // fields: replayPath marks the run as a replay and script names the input to run.
       l.settings.replayPath = v.text;
       l.settings.script = v.text;
     }},
    {"replay-lenient", nullptr, nullptr, "replay-lenient", nullptr, Type::flag, 0, 0, "0",
     "a replay that diverges from its recording warns and goes on (default: ends, status 3)",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.settings.replayLenient = v.flag; }},
    {"locks", "none|num|caps|num,caps", nullptr, "locks", "locks", Type::choice, 0, 0, "",
     "Num Lock and Caps Lock at power on (default: the desktop's)",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       // Num Lock is bit 1 and Caps Lock bit 2, so "num,caps" gives 3. That is also the result for
       // any word not compared here, so a new word in the row's argument needs its own case.
       l.settings.locks = v.text == "none" ? 0 : v.text == "num" ? 1 : v.text == "caps" ? 2 : 3;
     },
     [](const Settings& s) -> std::optional<std::string> {
       // The default -1 means the host's locks and gives no header line. The test also keeps the
       // index below within the four names, whose order must match the values store assigns.
       if (s.locks < 0 || s.locks > 3) return std::nullopt;
       const char* const names[] = {"none", "num", "caps", "num,caps"};
       return names[s.locks];
     }},
    {"video", "FILE", nullptr, "video", nullptr, Type::outputFile, 0, 0, "",
     "render the run to FILE.mp4 (H.264, AAC) or FILE.mkv (lossless)",
     [](CommandLine& l, const std::string& what, const SettingValue& v) {
       // The output file type says nothing of the extension, so it is checked here, before
       // videoPath changes. The message starts with `what`, which names where the bad value came
       // from.
       if (!videoFormatOf(v.text)) throw SettingsError(what + ": \"" + v.text + "\" does not end in .mp4 or .mkv");
       l.settings.videoPath = v.text;
     }},
    {"video-scale", "N", nullptr, "video-scale", nullptr, Type::integer, 1, 8, "4",
     "video size in multiples of 320x240 (1-8, default 4: 1280x960)",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       // SettingValue carries both numeric types as a double; the cast loses nothing for the whole
       // numbers from 1 to 8 that this row admits.
       l.settings.videoScale = static_cast<int>(v.number);
     }},
    {"gamepad-speed", "N", "PC_GAMEPAD_SPEED", "gamepad-speed", nullptr, Type::integer, 10, 2000, "160",
     "gamepad: pointer speed at full deflection, screen pixels a second (10-2000)",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       l.settings.gamepadSpeed = static_cast<int>(v.number);
     }},
    {"gamepad-dead-zone", "0-90", "PC_GAMEPAD_DEAD_ZONE", "gamepad-dead-zone", nullptr, Type::integer, 0, 90, "20",
     "gamepad: stick deflection that moves nothing, in percent",
     [](CommandLine& l, const std::string&, const SettingValue& v) {
       l.settings.gamepadDeadZone = static_cast<int>(v.number);
     }},
    {"help", nullptr, nullptr, nullptr, nullptr, Type::flag, 0, 0, "0", "list the options, the keys and the gamepad's controls",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.help = v.flag; }, nullptr, "h"},
    {"version", nullptr, nullptr, nullptr, nullptr, Type::flag, 0, 0, "0", "show the name and version",
     [](CommandLine& l, const std::string&, const SettingValue& v) { l.version = v.flag; }, nullptr, "v"},
};

// The rows marked true are the keys windowOwnKeysPhrase() names. The two Pause rows leave
// windowOwn at its default of false, since those keys reach the PC.
constexpr ControlRow kWindowKeys[] = {
    {"F12", "save a screenshot (screenshot-0001.png, ...) in the screenshot directory", true},
    {"Shift+F12", "start a video (video-0001.mp4, ...) there; again: stop it", true},
    {"Alt+Enter", "full screen on and off", true},
    {"Right Ctrl+G", "free the mouse pointer the window holds while a program reads it; a click takes it back", true},
    {"Pause", "hold the PC until another key (a key of the PC, passed on)"},
    {"Ctrl+Pause", "Break (a key of the PC); Shift+Ctrl+Break ends the game, which catches only Ctrl+Break"},
};

constexpr ControlRow kGamepadControls[] = {
    {"left stick, d-pad", "move the mouse pointer (--gamepad-speed, --gamepad-dead-zone)"},
    {"south button (A, Cross)", "left mouse button"},
    {"Start", "Esc"},
    {"Back (Select, View)", "Q"},
};

// The texts name the docs as docs/NAME.md; the installed game has them
// elsewhere.
std::string withDocs(std::string text, const std::string& docs) {
  // The texts already say "docs", so there is nothing to replace.
  if (docs == "docs") return text;
  // Only the four letters are replaced and the slash after them stays, so `docs` comes without a
  // trailing slash. The search resumes behind the inserted folder and that slash: with "/opt/docs"
  // put in at 0 it goes on at 10. Starting earlier would find the "docs/" just inserted and
  // replace it again without end.
  for (std::size_t at = text.find("docs/"); at != std::string::npos; at = text.find("docs/", at + docs.size() + 1)) {
    text.replace(at, 4, docs);
  }
  return text;
}

}  // namespace

// The span looks into a table with static storage, so it and pointers to its rows stay valid for
// the whole run.
std::span<const SettingRow> settingRows() { return kRows; }
std::span<const ControlRow> windowKeys() { return kWindowKeys; }

// Built from the table so that the help text follows a change of the windowOwn marks. The present
// rows give "F12, Shift+F12, Alt+Enter and Right Ctrl+G".
std::string windowOwnKeysPhrase() {
  std::vector<std::string> own;
  for (const ControlRow& key : kWindowKeys)
    if (key.windowOwn) own.push_back(key.control);
  std::string phrase;
  // The first key gets no separator, the last " and ", those between a comma. The test for the
  // first comes before the test for the last, so a single key would stand alone.
  for (std::size_t i = 0; i < own.size(); ++i)
    phrase += (i == 0 ? "" : i + 1 == own.size() ? " and " : ", ") + own[i];
  return phrase;
}
std::span<const ControlRow> gamepadControls() { return kGamepadControls; }

// A const at namespace scope is private to its source file by default; the extern declaration in
// settings.h is what lets other files link to this one.
const char* const kHowToQuit =
    "Q ends a game and any key starts the next: the game has no quit command. To leave, close the "
    "window (or send SIGINT, SIGTERM or SIGHUP), or press Shift+Ctrl+Break: the game ends and the "
    "launcher says goodbye; a second close ends the PC at once.";

// Matches the long option name exactly, without its dashes; environment variables, file keys and
// one-letter forms are not looked at. An unknown name gives nullptr, which the caller has to test.
const SettingRow* findSetting(const std::string& name) {
  for (const SettingRow& row : kRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Looks at the name alone and never opens the file. Case does not matter: "RUN.MP4" is mp4. The
// video row's store uses a nullopt from here to refuse a name.
std::optional<VideoFormat> videoFormatOf(const std::string& path) {
  auto endsIn = [&](const char* extension) {
    std::string e = extension;
    // Something must stand before the extension, so a bare ".mp4" is refused. The check also keeps
    // the index below from going under zero.
    if (path.size() <= e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i) {
      // Only the path's character is lowered, so the extensions passed in must be lower case. The
      // cast is needed because tolower is undefined for negative values, which bytes of a UTF-8
      // name can be where char is signed.
      if (std::tolower(static_cast<unsigned char>(path[path.size() - e.size() + i])) != e[i]) return false;
    }
    return true;
  };
  if (endsIn(".mp4")) return VideoFormat::mp4;
  if (endsIn(".mkv")) return VideoFormat::mkv;
  return std::nullopt;
}

// Default settings give three lines: speed 1, volume 100 and blaster with its default text.
// Settings whose recorded function returns nullopt, such as turbo when off, are left out.
std::string replayHeaderLines(const Settings& run) {
  std::string lines;
  for (const SettingRow& row : kRows) {
    // Rows without a replayKey mostly leave recorded null as well, so both are tested before the
    // call through the pointer.
    if (!row.replayKey || !row.recorded) continue;
    if (const std::optional<std::string> value = row.recorded(run))
      lines += std::string("#! ") + row.replayKey + " " + *value + "\n";
  }
  return lines;
}

std::string formatTimeOfDay(double seconds) {
  // Rounding comes before the wrap at midnight: 86399.996 rounds to 8640000 hundredths, a full
  // day, and becomes 00:00:00.00 rather than 24:00:00.00. All fields are then cut from one
  // integer, so no carry can be lost: 4529678 gives 12:34:56.78.
  long long cs = std::llround(seconds * 100.0) % (86400LL * 100);
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60, cs / 100 % 60,
                cs % 100);
  return text;
}

const Settings& settings() { return current; }
Settings& mutableSettings() { return current; }

// Reads from left to right with one shared position i and gives up at the first mismatch. "7:05"
// gives 25500 seconds. Hours may have one digit, but minutes and seconds need two.
std::optional<double> parseTimeOfDay(const std::string& text) {
  // HH:MM[:SS[.cc]], one or two digits per field, cc one or two digits.
  std::size_t i = 0;
  // Takes up to maxDigits digits at i and leaves i behind them. A surplus digit is not an error
  // here; it fails at the separator or end expected next, as the third digit of "123:00" does. The
  // small limits also keep value far from overflow.
  auto number = [&](std::size_t minDigits, std::size_t maxDigits) -> std::optional<int> {
    std::size_t start = i;
    int value = 0;
    while (i < text.size() && i - start < maxDigits && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (i - start < minDigits) return std::nullopt;
    return value;
  };
  auto hours = number(1, 2);
  // The length is tested before text[i] is read, and the increment steps over the colon, so
  // number() finds the minutes at i.
  if (!hours || i >= text.size() || text[i++] != ':') return std::nullopt;
  auto minutes = number(2, 2);
  if (!minutes) return std::nullopt;
  int seconds = 0;
  double hundredths = 0.0;
  if (i < text.size()) {
    if (text[i++] != ':') return std::nullopt;
    auto s = number(2, 2);
    if (!s) return std::nullopt;
    seconds = *s;
    if (i < text.size()) {
      if (text[i++] != '.') return std::nullopt;
      std::size_t start = i;
      auto c = number(1, 2);
      if (!c) return std::nullopt;
      // A single digit counts tenths: ".5" is 50 hundredths, ".05" is 5. The number of digits read
      // decides, since the value alone cannot tell the two apart.
      hundredths = i - start == 1 ? *c * 10 : *c;
    }
  }
  // Refuses anything left over after the last field, then the ranges. 24:00 is not accepted, so a
  // result is always at least 0 and below 86400.
  if (i != text.size() || *hours > 23 || *minutes > 59 || seconds > 59) return std::nullopt;
  return (*hours * 60.0 + *minutes) * 60.0 + seconds + hundredths / 100.0;
}

namespace {

// "  left" padded to the help column, then the text.
std::string helpLine(std::string left, const std::string& text) {
  left = "  " + left;
  // The text starts at column 34, counting the two leading blanks. A left part that reaches the
  // column is not cut; it pushes its text right, with two blanks between. helpText() indents its
  // continuation lines by the same 34, so the numbers must change together.
  if (left.size() < 34) left.resize(34, ' ');
  else left += "  ";
  return left + text + "\n";
}

// A paragraph in lines of at most 80 characters.
std::string wrapped(const std::string& text) {
  std::string out, row;
  std::istringstream words(text);
  // Reading word by word turns any run of blanks or line breaks in the text into one space.
  for (std::string word; words >> word;) {
    // The 1 is the space before the word: a row of 75 takes a word of 4 and ends at 80, while a
    // word of 5 starts a new row. A word longer than 80 gets a row to itself, and the test for an
    // empty row avoids a blank line before it.
    if (!row.empty() && row.size() + 1 + word.size() > 80) {
      out += row + "\n";
      row.clear();
    }
    row += (row.empty() ? "" : " ") + word;
  }
  return out + row + "\n";
}

}  // namespace

std::string helpText(const std::string& programName, const std::string& docs) {
  std::string text = "Usage: " + programName + " [options] [--] [arguments]\n"
                     "Starts a PC that runs this program in the current directory. Words after the\n"
                     "options (or after --) are the program's arguments, as DOS passes them.\n" +
                     helpLine("./setup [NAME VALUE]...", "shows and changes options.dat (nebula-run setup\n" +
                                                            std::string(34, ' ') +
                                                            "when installed; ./setup --help lists the values)") +
                     "\nOptions:\n";
  // Rows appear in table order, so moving a row moves its help line. A row with a short name reads
  // "-h, --help", and the environment variable follows the text in brackets.
  for (const SettingRow& option : kRows) {
    std::string left = option.shortName ? std::string("-") + option.shortName + ", " : "";
    left += std::string("--") + option.name;
    if (option.argument) left += std::string(" ") + option.argument;
    // The folder is replaced in the help text before the variable is added, so the variable's name
    // is never altered.
    text += helpLine(left, withDocs(option.help, docs) +
                               (option.variable ? std::string(" [") + option.variable + "]" : ""));
  }
  text += "\nKeys in the window (" + windowOwnKeysPhrase() + " stay the window's):\n";
  for (const ControlRow& key : kWindowKeys) text += helpLine(key.control, key.action);
  text += "\nGamepad (the PC sees a mouse and keys):\n";
  for (const ControlRow& control : kGamepadControls) text += helpLine(control.control, control.action);
  text += "\n" + wrapped(kHowToQuit);
  text += "\nEnvironment variables take the values the options give; options win.\n"
          "The settings file $XDG_CONFIG_HOME/nebula-run/settings.conf (default\n"
          "~/.config/nebula-run/settings.conf) takes them too, as \"name = value\" lines\n"
          "with the options' names (speed = 2); variables and options beat it.\n"
          "The programs themselves read only options.dat and BLASTER.\n" +
          withDocs("All of it in docs/settings.md; input scripts in docs/script.md.\n", docs) +
          "Build use: --stamp-program ID FILE writes the program file FILE for program ID.\n"
          "Install use: --write-settings-template writes the settings file if there is none.\n";
  return text;
}

// Produces a file in which each setting is commented out, so written unchanged it sets nothing and
// the built-in defaults apply.
std::string settingsTemplate(const std::string& docs) {
  std::string text =
      "# Nebula Run: the PC's settings, read at every start of the game.\n"
      "# One \"name = value\" line per setting, named as the options of --help.\n"
      "# Each setting below is at its default: take away its # to change it.\n"
      "# Environment variables beat this file; command-line options beat both.\n"
      "# Flags take 1 or 0. An empty value keeps the default, except for blaster,\n"
      "# where it means no BLASTER at all.\n" +
      withDocs("# All of it: docs/settings.md\n", docs);
  for (const SettingRow& row : kRows) {
    // Skips help and version, which ask for something once and have no name in the file.
    if (!row.fileKey) continue;
    text += std::string("\n# ") + withDocs(row.help, docs) + "\n";
    // The string is built straight from the pointer, so a row without a default must say "" and
    // not nullptr.
    const std::string value = row.defaultValue;
    // Gives "#speed = 1", or "#wav =" for an empty default. The # touches the name and the name
    // holds no blanks, the form in which setSettingsFileValues() finds a commented line and puts
    // the new value in its place. The help line above is not mistaken for one, because the words
    // before any = in it contain blanks.
    text += std::string("#") + row.fileKey + (value.empty() ? " =" : " = " + value) + "\n";
  }
  return text;
}

}  // namespace pc
