// The table of settings against what is made from it or written beside it:
// --help, the settings-file template, a recording's header, the defaults of
// Settings and the table of docs/settings.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"

namespace {

pc::CommandLine parseWithConfigIn(const std::string& configHome, const std::vector<std::string>& args) {
  return pc::parseCommandLine(args, [&](const char* name) -> const char* {
    return std::string(name) == "XDG_CONFIG_HOME" ? configHome.c_str() : nullptr;
  });
}

// What a row shows as its option: "--name ARG", "--name" or "-n, --name".
std::string optionText(const pc::SettingRow& row) {
  return (row.shortName ? std::string("-") + row.shortName + ", " : std::string()) + "--" + row.name +
         (row.argument ? std::string(" ") + row.argument : "");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(SettingsTable, HelpShowsEveryRowInOrderWithItsVariable) {
  std::vector<std::string> rows;
  for (const std::string& line : lines(pc::helpText("starter"))) {
    if (line.rfind("  -", 0) == 0) rows.push_back(line);
  }
  const auto table = pc::settingRows();
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const pc::SettingRow& row = table[i];
    const std::string& line = rows[i];
    EXPECT_EQ(line.rfind("  " + optionText(row) + " ", 0), 0u) << line;
    EXPECT_NE(line.find(row.help), std::string::npos) << line;
    const std::string variable = row.variable ? std::string(" [") + row.variable + "]" : "";
    EXPECT_EQ(line.find(" [PC_"), variable.empty() ? std::string::npos : line.size() - variable.size()) << line;
  }
}

TEST(SettingsTable, RowsAreWhole) {
  std::vector<std::string> names, keys;
  for (const pc::SettingRow& row : pc::settingRows()) {
    const std::string name = row.name;
    EXPECT_EQ(row.argument == nullptr, row.type == pc::SettingType::flag) << name << ": a flag and only a flag has no value";
    ASSERT_NE(row.store, nullptr) << name;
    ASSERT_NE(row.help, nullptr) << name;
    ASSERT_NE(row.defaultValue, nullptr) << name;
    if (row.type == pc::SettingType::number || row.type == pc::SettingType::integer) {
      // The range the parser enforces is the one the help promises.
      std::ostringstream range;
      range << row.low << "-" << row.high;
      EXPECT_NE((std::string(row.argument) + " " + row.help).find(range.str()), std::string::npos) << name;
    }
    for (const std::string& other : names) EXPECT_NE(other, name);
    names.push_back(name);
    if (row.fileKey) {
      for (const std::string& other : keys) EXPECT_NE(other, row.fileKey);
      keys.push_back(row.fileKey);
    }
    // A recording's settings are ones the settings file could give too.
    // The docs and --help promise the options' own names in the file and
    // in a recording's header.
    if (row.fileKey) {
      EXPECT_STREQ(row.fileKey, row.name);
    }
    if (row.replayKey) {
      EXPECT_STREQ(row.replayKey, row.name);
      EXPECT_NE(row.fileKey, nullptr) << name;
    }
  }
}

// Settings' own initial values are the rows' defaults: a settings file that
// gives every setting its row's default changes nothing.
TEST(SettingsTable, TheSettingsStructStartsAtTheRowsDefaults) {
  pc_test::TempDirectory dir("settings-defaults");
  std::filesystem::create_directories(dir.path() / "nebula-run");
  std::ofstream file(dir.path() / "nebula-run" / "settings.conf");
  for (const pc::SettingRow& row : pc::settingRows())
    if (row.fileKey && *row.defaultValue) file << row.fileKey << " = " << row.defaultValue << "\n";
  file.close();
  const pc::CommandLine line = parseWithConfigIn(dir.path().string(), {});
  EXPECT_EQ(line.notes, std::vector<std::string>{});
  pc::Settings expected;
  expected.blaster = pc::kDefaultBlaster;  // unset is the default BLASTER
  EXPECT_TRUE(line.settings == expected);
  // And each option with a value at its default, so that a failure names the row.
  for (const pc::SettingRow& row : pc::settingRows()) {
    if (!row.argument || !*row.defaultValue || std::string(row.name) == "blaster") continue;
    const pc::CommandLine one = parseWithConfigIn("", {std::string("--") + row.name + "=" + row.defaultValue});
    EXPECT_TRUE(one.settings == pc::Settings{}) << row.name << " = " << row.defaultValue;
  }
}

// A recording's header is written from the rows and read back by them:
// every setting it carries comes back as it was.
TEST(SettingsTable, ARecordingsHeaderGivesBackEveryReplayedSetting) {
  pc::Settings run;
  run.speed = 1.25;
  run.turbo = true;
  run.startTimeOfDay = 7 * 3600.0 + 30 * 60 + 0.25;
  run.soundfont = "other.sf2";
  run.volume = 0.37f;
  run.audio = false;
  run.blaster = "A220 I7 D1";
  run.locks = 2;
  for (const pc::SettingRow& row : pc::settingRows()) {
    if (!row.replayKey) continue;
    ASSERT_NE(row.recorded, nullptr) << row.name;
    EXPECT_NE(row.recorded(run), row.recorded(pc::Settings{})) << row.name << ": the case leaves it at its default";
  }
  pc_test::TempDirectory dir("settings-header");
  const std::string header = pc::replayHeaderLines(run);
  std::ofstream("rec.txt") << header << "0.5 press Esc\n";
  const pc::CommandLine line = parseWithConfigIn("", {"--replay", "rec.txt"});
  EXPECT_EQ(line.notes, std::vector<std::string>{});
  for (const pc::SettingRow& row : pc::settingRows()) {
    if (!row.replayKey) continue;
    EXPECT_EQ(row.recorded(line.settings), row.recorded(run)) << row.name << " in\n" << header;
  }
  // Nothing but those: the rest is as a plain replay has it.
  EXPECT_EQ(pc::replayHeaderLines(pc::Settings{}),
            "#! speed 1\n#! volume 100\n#! blaster A220 I5 D1 H5 P330 T6\n");
}

TEST(SettingsTable, TheTemplateHasEveryFileKeyAtTheRowsDefault) {
  const std::string text = pc::settingsTemplate();
  for (const pc::SettingRow& row : pc::settingRows()) {
    if (!row.fileKey) {
      EXPECT_EQ(text.find(std::string("\n#") + row.name + " ="), std::string::npos) << row.name;
      continue;
    }
    const std::string value = row.defaultValue;
    const std::string line = std::string("\n#") + row.fileKey + (value.empty() ? " =\n" : " = " + value + "\n");
    EXPECT_NE(text.find(std::string("\n# ") + row.help + line), std::string::npos) << row.name;
  }
}

// The installed game's --help and settings template name its own copy of
// the docs, everywhere they name one.
TEST(SettingsTable, HelpAndTemplateNameTheInstalledDocs) {
  const std::string docs = "/usr/share/doc/nebula-run/docs";
  for (const std::string& text : {pc::helpText("starter", docs), pc::settingsTemplate(docs)}) {
    EXPECT_NE(text.find(docs + "/settings.md"), std::string::npos) << text;
    EXPECT_NE(text.find(docs + "/script.md"), std::string::npos) << text;
    std::string rest = text;
    for (std::size_t at = rest.find(docs); at != std::string::npos; at = rest.find(docs)) rest.erase(at, docs.size());
    EXPECT_EQ(rest.find("docs/"), std::string::npos) << text;
  }
  EXPECT_NE(pc::helpText("starter").find(" docs/settings.md"), std::string::npos);
}

// --help lists the window's keys, the gamepad's map and how to quit; the
// docs list the gamepad's map too.
TEST(SettingsTable, HelpAndDocsListTheKeysAndTheGamepad) {
  const std::string help = pc::helpText("starter");
  for (const char* key : {"F12", "Shift+F12", "Alt+Enter", "Pause", "Right Ctrl+G"}) {
    bool listed = false;
    for (const pc::ControlRow& row : pc::windowKeys()) listed = listed || std::string(row.control) == key;
    EXPECT_TRUE(listed) << key;
  }
  for (const pc::ControlRow& row : pc::windowKeys()) {
    EXPECT_NE(help.find("\n  " + std::string(row.control) + " "), std::string::npos) << row.control;
  }
  std::ifstream in(std::string(PC_SOURCE_DIR) + "/docs/settings.md");
  std::stringstream docs;
  docs << in.rdbuf();
  for (const pc::ControlRow& row : pc::gamepadControls()) {
    EXPECT_NE(help.find("\n  " + std::string(row.control) + " "), std::string::npos) << row.control;
    EXPECT_NE(docs.str().find("| " + std::string(row.control) + " |"), std::string::npos) << row.control;
  }
  std::string flowing = help;  // the help wraps the paragraph
  std::replace(flowing.begin(), flowing.end(), '\n', ' ');
  EXPECT_NE(flowing.find(pc::kHowToQuit), std::string::npos);
}

// The docs' table of options: "| `--name ARG` | `VARIABLE` | meaning |", a
// flag's variable written with its "=1".
TEST(SettingsTable, TheDocsTableListsEveryRowInOrder) {
  std::ifstream in(std::string(PC_SOURCE_DIR) + "/docs/settings.md");
  ASSERT_TRUE(in.is_open());
  std::vector<std::pair<std::string, std::string>> documented;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| Option | Variable |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    // Cells split at the bars that are not written \|.
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (line[i] == '|') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    ASSERT_GE(cells.size(), 3u) << line;
    auto code = [](std::string text) {
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (text.size() >= 2 && text.front() == '`' && text.back() == '`') text = text.substr(1, text.size() - 2);
      return text;
    };
    documented.emplace_back(code(cells[0]), code(cells[1]));
  }
  std::string expected;
  for (const pc::SettingRow& row : pc::settingRows()) {
    std::string variable = row.variable ? row.variable : "";
    if (row.variable && row.type == pc::SettingType::flag) variable += "=1";
    expected += "| `" + optionText(row) + "` | " + (variable.empty() ? "" : "`" + variable + "`") + " |\n";
  }
  std::string found;
  for (const auto& [option, variable] : documented) {
    found += "| `" + option + "` | " + (variable.empty() ? "" : "`" + variable + "`") + " |\n";
  }
  EXPECT_EQ(found, expected) << "docs/settings.md's table (options and variables) against the table of settings";
}

}  // namespace
