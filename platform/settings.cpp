#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/replay_header.h"
#include "platform/settings_file.h"

namespace pc {
namespace {

Settings current;

enum class Kind { Flag, Number, Integer, Time, Text, Path };

struct Option {
  const char* name;      // without the leading "--"
  const char* argument;  // shown in the help; nullptr for a flag
  const char* variable;  // environment variable, or nullptr
  const char* help;
};

constexpr Option kOptions[] = {
    {"speed", "X", "PC_SPEED", "speed of the PC, 1 = as tuned (0.05-100)"},
    {"turbo", nullptr, "PC_TURBO", "never wait for real time (tests)"},
    {"start-time", "HH:MM[:SS[.cc]]", "PC_START_TIME", "time of day at power on (default: the wall clock)"},
    {"scale", "N", "PC_SCALE", "window size in multiples of 320x240, 0 = fit the desktop (0-16)"},
    {"fullscreen", nullptr, "PC_FULLSCREEN", "start in full screen (Alt+Enter toggles)"},
    {"renderer", "auto|gpu|software", "PC_RENDERER",
     "how the window draws: auto (GPU when there is one), gpu, software (no GL)"},
    {"headless", nullptr, "PC_HEADLESS", "no window and no audio device; runs the input script"},
    {"script", "FILE", "PC_SCRIPT", "input script, headless or in the window (see docs/script.md)"},
    {"wav", "FILE", "PC_WAV", "headless: write the audio to this WAV file"},
    {"trace", "FILE", "PC_TRACE", "the game writes one JSON line of play state per frame"},
    {"screenshot-dir", "DIR", nullptr, "where F12 and script captures are written (default .)"},
    {"soundfont", "FILE", "PC_SOUNDFONT", "General MIDI soundfont (default: search the system)"},
    {"alt-soundfont", "FILE", nullptr, "soundfont of the second MIDI driver"},
    {"volume", "0-100", "PC_VOLUME", "output volume in percent (default 100)"},
    {"no-audio", nullptr, nullptr, "no audio output at all"},
    {"blaster", "TEXT", "PC_BLASTER", "BLASTER value of the PC's DOS environment; empty: not set"},
    {"record", "FILE", "PC_RECORD", "write the player's input to FILE as an input script"},
    {"replay", "FILE", nullptr, "replay a recording: its script with the settings it names"},
    {"locks", "none|num|caps|num,caps", nullptr, "Num Lock and Caps Lock at power on (default: the desktop's)"},
    {"video", "FILE", nullptr, "render the run to FILE.mp4 (H.264, AAC) or FILE.mkv (lossless)"},
    {"video-scale", "N", nullptr, "video size in multiples of 320x240 (1-8, default 4: 1280x960)"},
    {"help", nullptr, nullptr, "show this help"},
};

const Option* findOption(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

double parseNumber(const std::string& what, const std::string& text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
      value < low || value > high) {
    std::ostringstream message;
    message << what << ": \"" << text << "\" is not a number from " << low << " to " << high;
    throw SettingsError(message.str());
  }
  return value;
}

int parseInteger(const std::string& what, const std::string& text, int low, int high) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || value < low || value > high) {
    throw SettingsError(what + ": \"" + text + "\" is not a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high));
  }
  return static_cast<int>(value);
}

bool parseFlag(const std::string& what, const std::string& text) {
  if (text == "1" || text == "yes" || text == "true" || text == "on") return true;
  if (text.empty() || text == "0" || text == "no" || text == "false" || text == "off") return false;
  throw SettingsError(what + ": \"" + text + "\" is not 1 or 0");
}

void apply(CommandLine& line, const Option& option, const std::string& what, const std::string& value) {
  Settings& s = line.settings;
  std::string name = option.name;
  if (name == "speed") {
    s.speed = parseNumber(what, value, 0.05, 100.0);
  } else if (name == "turbo") {
    s.turbo = parseFlag(what, value);
  } else if (name == "start-time") {
    std::optional<double> time = parseTimeOfDay(value);
    if (!time) throw SettingsError(what + ": \"" + value + "\" is not a time of day HH:MM[:SS[.cc]]");
    s.startTimeOfDay = time;
  } else if (name == "scale") {
    s.scale = parseInteger(what, value, 0, 16);
  } else if (name == "fullscreen") {
    s.fullscreen = parseFlag(what, value);
  } else if (name == "renderer") {
    if (value != "auto" && value != "gpu" && value != "software")
      throw SettingsError(what + ": \"" + value + "\" is not auto, gpu or software");
    s.renderer = value;
  } else if (name == "headless") {
    s.headless = parseFlag(what, value);
  } else if (name == "script") {
    s.script = value;
  } else if (name == "wav") {
    s.wavPath = value;
  } else if (name == "trace") {
    s.tracePath = value;
  } else if (name == "screenshot-dir") {
    s.screenshotDir = value.empty() ? "." : value;
  } else if (name == "soundfont") {
    s.soundfont = value;
  } else if (name == "alt-soundfont") {
    s.altSoundfont = value;
  } else if (name == "volume") {
    s.volume = static_cast<float>(parseInteger(what, value, 0, 100)) / 100.0f;
  } else if (name == "no-audio") {
    s.audio = !parseFlag(what, value);
  } else if (name == "blaster") {
    s.blaster = value;
  } else if (name == "record") {
    s.recordPath = value;
  } else if (name == "replay") {
    s.replayPath = value;
    s.script = value;
  } else if (name == "locks") {
    if (value == "none") s.locks = 0;
    else if (value == "num") s.locks = 1;
    else if (value == "caps") s.locks = 2;
    else if (value == "num,caps" || value == "caps,num") s.locks = 3;
    else throw SettingsError(what + ": \"" + value + "\" is not none, num, caps or num,caps");
  } else if (name == "video") {
    if (!videoFormatOf(value)) throw SettingsError(what + ": \"" + value + "\" does not end in .mp4 or .mkv");
    s.videoPath = value;
  } else if (name == "video-scale") {
    s.videoScale = parseInteger(what, value, 1, 8);
  } else if (name == "help") {
    line.help = true;
  }
}

// What the template shows for the settings whose default is not empty (or 0
// for a flag).
const char* templateDefault(const Option& option) {
  static const std::pair<const char*, const char*> defaults[] = {
      {"speed", "1"}, {"scale", "0"}, {"screenshot-dir", "."}, {"volume", "100"}, {"blaster", kDefaultBlaster}};
  for (const auto& [name, value] : defaults) {
    if (std::string(option.name) == name) return value;
  }
  return option.argument ? "" : "0";
}

void applyReplayHeader(CommandLine& line, const std::vector<std::string>& given);

// Lines of the settings file under the option's own name; a line the PC
// cannot use is a note and leaves its setting as it was.
void applySettingsFile(CommandLine& line, const EnvironmentLookup& environment) {
  const std::string path = settingsFilePath(environment);
  if (path.empty()) return;
  const SettingsFileContents contents = readSettingsFile(path);
  std::vector<std::pair<int, std::string>> notes;
  for (const SettingsFileProblem& problem : contents.problems) notes.emplace_back(problem.line, problem.text);
  for (const SettingsFileEntry& entry : contents.entries) {
    const Option* option = findOption(entry.name);
    if (!option || entry.name == "help") {
      notes.emplace_back(entry.line, "\"" + entry.name + "\" is not a setting (see --help)");
      continue;
    }
    // As with the variables: empty is no value, but an empty blaster is "no BLASTER".
    if (entry.value.empty() && entry.name != "blaster") continue;
    try {
      if (entry.name == "replay") {
        // A recording the PC cannot read or use is this line's fault, not a
        // reason to refuse the start.
        CommandLine trial = line;
        apply(trial, *option, entry.name, entry.value);
        applyReplayHeader(trial, {});
      }
      apply(line, *option, entry.name, entry.value);
    } catch (const SettingsError& error) {
      notes.emplace_back(entry.line, error.what());
    }
  }
  std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [number, text] : notes) {
    if (number == 0) line.notes.push_back(path + " " + text + "; it is not used");
    else line.notes.push_back(path + ", line " + std::to_string(number) + ": " + text + "; the line is not used");
  }
}

// A recording's settings, where the command line does not give its own:
// over the variables, under the options.
void applyReplayHeader(CommandLine& line, const std::vector<std::string>& given) {
  const std::string& path = line.settings.replayPath;
  for (const ReplayHeaderLine& header : readReplayHeader(path)) {
    const std::string& name = header.name;
    const std::string& value = header.value;
    const int number = header.line;
    std::string where = path + ":" + std::to_string(number);
    bool known = false;
    for (const char* replayed : kReplaySettings) known = known || name == replayed;
    if (!known) throw SettingsError(where + ": \"" + name + "\" is not a setting a recording gives");
    bool overridden = false;
    for (const std::string& g : given) overridden = overridden || g == name;
    if (!overridden) apply(line, *findOption(name), where + ": " + name, value);
  }
}

}  // namespace

std::optional<VideoFormat> videoFormatOf(const std::string& path) {
  auto endsIn = [&](const char* extension) {
    std::string e = extension;
    if (path.size() <= e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(path[path.size() - e.size() + i])) != e[i]) return false;
    }
    return true;
  };
  if (endsIn(".mp4")) return VideoFormat::mp4;
  if (endsIn(".mkv")) return VideoFormat::mkv;
  return std::nullopt;
}

const Settings& settings() { return current; }
Settings& mutableSettings() { return current; }

std::optional<double> parseTimeOfDay(const std::string& text) {
  // HH:MM[:SS[.cc]], one or two digits per field, cc one or two digits.
  std::size_t i = 0;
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
      hundredths = i - start == 1 ? *c * 10 : *c;
    }
  }
  if (i != text.size() || *hours > 23 || *minutes > 59 || seconds > 59) return std::nullopt;
  return (*hours * 60.0 + *minutes) * 60.0 + seconds + hundredths / 100.0;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
  CommandLine line;
  applySettingsFile(line, environment);
  std::vector<std::string> given;  // options on the command line, over a recording's settings
  for (const Option& option : kOptions) {
    if (!option.variable) continue;
    const char* value = environment ? environment(option.variable) : nullptr;
    if (!value) continue;
    // An empty PC_BLASTER means "not set"; other empty variables are ignored.
    if (*value == '\0' && std::string(option.name) != "blaster") continue;
    apply(line, option, option.variable, value);
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0 || !line.words.empty()) {
      line.words.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> inlineValue;
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "stamp-program") {
      if (i + 2 >= arguments.size()) throw SettingsError("--stamp-program needs a program id and a file");
      line.stampId = arguments[i + 1];
      line.stampPath = arguments[i + 2];
      i += 2;
      continue;
    }
    if (name == "write-settings-template") {
      line.writeSettingsTemplate = true;
      continue;
    }
    const Option* option = findOption(name);
    if (!option) throw SettingsError("unknown option " + word + " (see --help)");
    std::string value;
    if (option->argument) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        throw SettingsError("--" + name + " needs a value " + option->argument);
      }
    } else {
      if (inlineValue) throw SettingsError("--" + name + " takes no value");
      value = "1";
    }
    apply(line, *option, "--" + name, value);
    given.push_back(name);
  }
  if (!line.settings.replayPath.empty()) applyReplayHeader(line, given);
  return line;
}

std::string helpText(const std::string& programName) {
  std::string text = "Usage: " + programName + " [options] [arguments]\n"
                     "Starts a PC that runs this program in the current directory.\n\nOptions:\n";
  for (const Option& option : kOptions) {
    std::string left = std::string("  --") + option.name;
    if (option.argument) left += std::string(" ") + option.argument;
    if (left.size() < 34) left.resize(34, ' ');
    else left += "  ";
    text += left + option.help;
    if (option.variable) text += std::string(" [") + option.variable + "]";
    text += "\n";
  }
  text += "\nEnvironment variables take the values the options give; options win.\n"
          "The settings file $XDG_CONFIG_HOME/nebula-run/settings.conf (default\n"
          "~/.config/nebula-run/settings.conf) takes them too, as \"name = value\" lines\n"
          "with the options' names (speed = 2); variables and options beat it.\n"
          "The programs themselves read only options.dat and BLASTER.\n"
          "Build use: --stamp-program ID FILE writes the program file FILE for program ID.\n"
          "Install use: --write-settings-template writes the settings file if there is none.\n";
  return text;
}

std::string settingsTemplate() {
  std::string text =
      "# Nebula Run: the PC's settings, read at every start of the game.\n"
      "# One \"name = value\" line per setting, named as the options of --help.\n"
      "# Each setting below is at its default: take away its # to change it.\n"
      "# Environment variables beat this file; command-line options beat both.\n"
      "# Flags take 1 or 0. An empty value keeps the default, except for blaster,\n"
      "# where it means no BLASTER at all.\n";
  for (const Option& option : kOptions) {
    if (std::string(option.name) == "help") continue;
    text += std::string("\n# ") + option.help + "\n";
    const std::string value = templateDefault(option);
    text += std::string("#") + option.name + (value.empty() ? " =" : " = " + value) + "\n";
  }
  return text;
}

}  // namespace pc
