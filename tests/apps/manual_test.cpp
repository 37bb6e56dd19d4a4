// The manual page the build made (and installs): it names every option of
// the table, its variable, the window's keys and the gamepad's controls,
// and man's formatters read it without a warning.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"

namespace {

const std::string kPage = std::string(PC_BINARY_DIR) + "/man/nebula-run.6";

// A missing page reads as an empty string, which the first test reports before it looks for
// anything.
std::string page() {
  std::ifstream in(kPage, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// As roff writes it: hyphens as \-.
std::string roff(const std::string& text) {
  std::string out;
  // A name such as "a-b" becomes "a\-b", the form to search for in the page's source.
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// A command's standard output and error together, and its exit status; -1
// when the tool is not installed.
int run(const std::string& tool, const std::string& arguments, std::string& output) {
  // The shell looks the tool up first, so that an absent tool gives -1 and is not mistaken for one
  // that failed on the page.
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return -1;
  std::FILE* pipe = ::popen((tool + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A tool killed by a signal has no exit status; 128 keeps it a failure, where -1 would have it
  // skipped.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(ManualPage, NamesEveryOptionVariableKeyAndControl) {
  const std::string text = page();
  ASSERT_FALSE(text.empty()) << kPage << " is missing: the build makes it";
  for (const pc::SettingRow& row : pc::settingRows()) {
    // The font changes on both sides make this a match of the whole name: an option that merely
    // begins with the same letters does not count.
    EXPECT_NE(text.find("\\fB\\-\\-" + roff(row.name) + "\\fR"), std::string::npos) << row.name;
    if (row.shortName) {
      EXPECT_NE(text.find("\\fB\\-" + std::string(row.shortName) + "\\fR"), std::string::npos) << row.name;
    }
    if (row.variable) {
      EXPECT_NE(text.find("\\fB" + std::string(row.variable) + "\\fR"), std::string::npos) << row.variable;
    }
  }
  for (const pc::ControlRow& row : pc::windowKeys()) {
    EXPECT_NE(text.find("\\fB" + roff(row.control) + "\\fR"), std::string::npos) << row.control;
  }
  for (const pc::ControlRow& row : pc::gamepadControls()) {
    EXPECT_NE(text.find("\\fB" + roff(row.control) + "\\fR"), std::string::npos) << row.control;
  }
  for (const char* heading : {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "GAMEPAD", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "SEE ALSO"}) {
    // The newlines around it demand a heading line of its own, so "OPTIONS" inside a sentence or a
    // longer heading does not pass.
    EXPECT_NE(text.find(std::string("\n.SH ") + heading + "\n"), std::string::npos) << heading;
  }
  EXPECT_NE(text.find("settings.conf"), std::string::npos);
  EXPECT_NE(text.find("nebula\\-run setup"), std::string::npos);
}

TEST(ManualPage, FormattersReadItWithoutWarnings) {
  struct Tool {
    const char* name;
    const char* arguments;
  };
  const Tool tools[] = {{"mandoc", "-T lint -W all"}, {"groff", "-ww -man -z"}};
  int ran = 0;
  for (const Tool& tool : tools) {
    std::string output;
    // The quotes keep a build path with blanks together as one argument in the shell.
    const int status = run(tool.name, std::string(tool.arguments) + " '" + kPage + "'", output);
    if (status < 0) continue;
    ++ran;
    EXPECT_EQ(status, 0) << tool.name << ": " << output;
    // Checked besides the status, because a formatter can warn and still exit with 0.
    EXPECT_EQ(output, "") << tool.name;
  }
  // Without this, a machine with neither tool would report a pass though nothing was checked.
  if (ran == 0) GTEST_SKIP() << "neither mandoc nor groff is installed";
}

}  // namespace
