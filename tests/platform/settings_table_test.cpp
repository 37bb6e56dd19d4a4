// The table of settings against what is made from it or written beside it:
// --help, the settings-file template and the table of docs/settings.md.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace {

// What a row shows as its option: "--name ARG" or "--name".
std::string optionText(const pc::SettingRow& row) {
  return std::string("--") + row.name + (row.argument ? std::string(" ") + row.argument : "");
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
    if (line.rfind("  --", 0) == 0) rows.push_back(line);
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
