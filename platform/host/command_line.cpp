#include "platform/host/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/host/replay_header.h"
#include "platform/host/settings_file.h"

namespace pc {
namespace {

using Type = SettingType;

// A number as the messages show a range: 0.05, 100.
std::string rangeText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

double parseNumber(const std::string& what, const std::string& text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
      value < low || value > high) {
    throw SettingsError(what + ": \"" + text + "\" is not a number from " + rangeText(low) + " to " +
                        rangeText(high));
  }
  return value;
}

int parseInteger(const std::string& what, const std::string& text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
      static_cast<double>(value) < low || static_cast<double>(value) > high) {
    throw SettingsError(what + ": \"" + text + "\" is not a whole number from " + rangeText(low) + " to " +
                        rangeText(high));
  }
  return static_cast<int>(value);
}

bool parseFlag(const std::string& what, const std::string& text) {
  if (text == "1" || text == "yes" || text == "true" || text == "on") return true;
  if (text.empty() || text == "0" || text == "no" || text == "false" || text == "off") return false;
  throw SettingsError(what + ": \"" + text + "\" is not 1 or 0");
}

// "a|b|c" as a message lists it: "a, b or c".
std::string choiceList(const std::string& argument) {
  std::string text;
  std::size_t start = 0;
  for (std::size_t bar = argument.find('|'); bar != std::string::npos; bar = argument.find('|', start)) {
    text += (text.empty() ? "" : ", ") + argument.substr(start, bar - start);
    start = bar + 1;
  }
  return text + " or " + argument.substr(start);
}

std::string choiceOf(const SettingRow& row, const std::string& what, const std::string& text) {
  const std::string words = std::string("|") + row.argument + "|";
  if (text.find('|') == std::string::npos && words.find("|" + text + "|") != std::string::npos) return text;
  // Num Lock and Caps Lock in either order.
  if (std::string(row.name) == "locks" && text == "caps,num") return "num,caps";
  throw SettingsError(what + ": \"" + text + "\" is not " + choiceList(row.argument));
}

void apply(CommandLine& line, const SettingRow& row, const std::string& what, const std::string& text) {
  SettingValue value;
  switch (row.type) {
    case Type::flag:
      value.flag = parseFlag(what, text);
      break;
    case Type::number:
      value.number = parseNumber(what, text, row.low, row.high);
      break;
    case Type::integer:
      value.number = parseInteger(what, text, row.low, row.high);
      break;
    case Type::timeOfDay: {
      std::optional<double> time = parseTimeOfDay(text);
      if (!time) throw SettingsError(what + ": \"" + text + "\" is not a time of day HH:MM[:SS[.cc]]");
      value.number = *time;
      break;
    }
    case Type::choice:
      value.text = choiceOf(row, what, text);
      break;
    case Type::text:
    case Type::path:
    case Type::inputFile:
    case Type::outputFile:
      value.text = text;
      break;
  }
  row.store(line, what, value);
}

// "h" -> the row of -h.
const SettingRow* findShortOption(const std::string& letter) {
  for (const SettingRow& row : settingRows()) {
    if (row.shortName && letter == row.shortName) return &row;
  }
  return nullptr;
}

const SettingRow* findByFileKey(const std::string& key) {
  for (const SettingRow& row : settingRows()) {
    if (row.fileKey && key == row.fileKey) return &row;
  }
  return nullptr;
}

const SettingRow* findByReplayKey(const std::string& key) {
  for (const SettingRow& row : settingRows()) {
    if (row.replayKey && key == row.replayKey) return &row;
  }
  return nullptr;
}

bool isPathType(Type type) { return type == Type::path || type == Type::inputFile || type == Type::outputFile; }

// "~" or "~/..." at the start of a path of the settings file is $HOME.
std::string expandHome(const std::string& value, const EnvironmentLookup& environment) {
  if (value.empty() || value[0] != '~' || (value.size() > 1 && value[1] != '/')) return value;
  const char* home = environment ? environment("HOME") : nullptr;
  if (!home || !*home) return value;
  return home + value.substr(1);
}

void applyReplayHeader(CommandLine& line, const std::vector<std::string>& given);

// Two names of one file: the same file where both are, else the same path.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  std::error_code ec, ec2;
  const std::filesystem::path x = std::filesystem::weakly_canonical(a, ec), y = std::filesystem::weakly_canonical(b, ec2);
  return !ec && !ec2 && x == y;
}

// Lines of the settings file under the setting's file key; a line the PC
// cannot use is a note and leaves its setting as it was. Files it names are
// checked here, so that a place the run cannot use is this line's fault, not
// a refused or blocked start.
void applySettingsFile(CommandLine& line, const EnvironmentLookup& environment) {
  const std::string path = settingsFilePath(environment);
  if (path.empty()) return;
  const SettingsFileContents contents = readSettingsFile(path);
  std::vector<SettingsFileProblem> notes;  // the first of the entries' own, in line order
  std::size_t unlisted = contents.unlistedProblems;
  auto note = [&](int number, std::string text) {
    if (notes.size() < kSettingsFileMostNotes) notes.push_back({number, std::move(text)});
    else ++unlisted;
  };
  std::map<std::string, std::string> replayProblems;  // a recording is read once however often it is named
  std::map<std::string, std::string> outputLines;     // the output lines taken so far: name -> file
  for (const SettingsFileEntry& entry : contents.entries) {
    const SettingRow* row = findByFileKey(entry.name);
    if (!row) {
      note(entry.line, "\"" + entry.name + "\" is not a setting (see --help)");
      continue;
    }
    // As with the variables: empty is no value, but an empty blaster is "no BLASTER".
    if (entry.value.empty() && std::string(row->name) != "blaster") continue;
    const std::string value = isPathType(row->type) ? expandHome(entry.value, environment) : entry.value;
    try {
      std::string problem;
      if (row->type == Type::inputFile) problem = inputFileProblem(value);
      if (row->type == Type::outputFile) problem = outputFileProblem(value);
      if (!problem.empty()) throw SettingsError(entry.name + ": " + problem);
      if (row->type == Type::outputFile) {
        // The run would refuse to start: the line goes instead.
        if (sameFile(value, path)) throw SettingsError(entry.name + ": " + value + " is the settings file itself");
        for (const auto& [other, otherValue] : outputLines) {
          if (other != entry.name && sameFile(value, otherValue))
            throw SettingsError(entry.name + ": " + value + " is the same file as the " + other + " line's");
        }
      }
      if (std::string(row->name) == "replay") {
        auto [known, fresh] = replayProblems.try_emplace(value);
        if (fresh) {
          try {
            CommandLine trial = line;
            apply(trial, *row, entry.name, value);
            applyReplayHeader(trial, {});
          } catch (const SettingsError& error) {
            known->second = error.what();
          }
        }
        if (!known->second.empty()) throw SettingsError(known->second);
      }
      apply(line, *row, entry.name, value);
      if (row->type == Type::outputFile) outputLines[entry.name] = value;
    } catch (const SettingsError& error) {
      note(entry.line, error.what());
    }
  }
  // The file's own problems and the entries' notes, each in line order: the
  // first of both together.
  std::vector<SettingsFileProblem> all;
  std::merge(contents.problems.begin(), contents.problems.end(), notes.begin(), notes.end(), std::back_inserter(all),
             [](const SettingsFileProblem& a, const SettingsFileProblem& b) { return a.line < b.line; });
  if (all.size() > kSettingsFileMostNotes) {
    unlisted += all.size() - kSettingsFileMostNotes;
    all.resize(kSettingsFileMostNotes);
  }
  for (const auto& [number, text] : all) {
    if (number == 0) line.notes.push_back(path + " " + text + "; it is not used");
    else line.notes.push_back(path + ", line " + std::to_string(number) + ": " + text + "; the line is not used");
  }
  if (unlisted > 0) line.notes.push_back(path + ": and " + std::to_string(unlisted) + " more lines not used");
}

// A recording's settings, where the command line does not give its own:
// over the variables, under the options.
void applyReplayHeader(CommandLine& line, const std::vector<std::string>& given) {
  const std::string& path = line.settings.replayPath;
  line.settings.replayText = readRecording(path);
  for (const ReplayHeaderLine& header : parseReplayHeader(*line.settings.replayText, path)) {
    const std::string& name = header.name;
    const std::string& value = header.value;
    const int number = header.line;
    std::string where = path + ":" + std::to_string(number);
    const SettingRow* row = findByReplayKey(name);
    if (!row) {
      // A setting that would change the run unasked is refused; a name the
      // PC no longer has (an older PC's recording) changes nothing.
      if (findSetting(name)) throw SettingsError(where + ": \"" + name + "\" is not a setting a recording gives");
      line.notes.push_back(where + ": \"" + name + "\" is not a setting; the line is not used");
      continue;
    }
    bool overridden = false;
    for (const std::string& g : given) overridden = overridden || g == row->name;
    if (!overridden) apply(line, *row, where + ": " + name, value);
  }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
  CommandLine line;
  applySettingsFile(line, environment);
  std::vector<std::string> given;  // options on the command line, over a recording's settings
  for (const SettingRow& row : settingRows()) {
    if (!row.variable) continue;
    const char* value = environment ? environment(row.variable) : nullptr;
    if (!value) continue;
    // An empty PC_BLASTER means "not set"; other empty variables are ignored.
    if (*value == '\0' && std::string(row.name) != "blaster") continue;
    apply(line, row, row.variable, value);
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Options come before the program's words; "-" alone is a word.
    if (optionsEnded || word.size() < 2 || word[0] != '-' || !line.words.empty()) {
      line.words.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word.substr(2);
    if (word[1] != '-') {
      const SettingRow* option = findShortOption(word.substr(1));
      if (!option) throw SettingsError("unknown option " + word + " (see --help)");
      name = option->name;
    }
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
    const SettingRow* option = findSetting(name);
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
  if (!line.settings.replayPath.empty()) {
    applyReplayHeader(line, given);
    // Options that change a run, given over the recording's: a replay that
    // diverges names them. --turbo changes no virtual time.
    for (const std::string& name : given) {
      const SettingRow* row = findSetting(name);
      if (row && row->replayKey && name != "turbo") line.settings.replayOverrides.push_back("--" + name);
    }
  }
  return line;
}

}  // namespace pc
