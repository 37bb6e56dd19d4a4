/*
 * Checks the batch file that runs the game, first as a list of lines and then as bytes on disk,
 * for several driver options. One table serves both checks, since the expected bytes are its lines
 * with CR LF after each.
 */
#include "launcher/batch_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "platform/dos/files.h"

namespace {

using Lines = std::vector<std::string>;

struct BatchCase {
  const char* driverOption;
  Lines lines;
};

// Options 1 and 2 add a load line before `menu` and an unload line with /u after it. The other
// options drop both but keep the check and its label.
const BatchCase kCases[] = {
    {"1",
     {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", "sbmidi >nul", ":skipsbmidi", "menu",
      "sbmidi /u >nul"}},
    {"2",
     {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", "sb122old >nul", ":skipsbmidi", "menu",
      "sb122old /u >nul"}},
    {"3", {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", ":skipsbmidi", "menu"}},
    // Compared exactly: neither a blank nor a leading zero selects a driver.
    {" 1", {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", ":skipsbmidi", "menu"}},
    {"", {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", ":skipsbmidi", "menu"}},
};

class BatchFileTest : public launcher_test::TempDirTest {};

TEST_F(BatchFileTest, WritesTheLinesForEachDriverWithCrLfOverAnOldFile) {
  for (const BatchCase& c : kCases) {
    SCOPED_TRACE(std::string("driverOption \"") + c.driverOption + "\"");
    EXPECT_EQ(launcher::batchFileLines(c.driverOption), c.lines);

    // At 500 bytes this is longer than any expected file, so a write that did not truncate would
    // leave x's at the end.
    writeFile("KARTU.BAT", std::string(500, 'x'));  // a longer leftover, any case
    launcher::writeBatchFile(c.driverOption);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r\n";
    // The name is looked up the DOS way because the file on disk may still carry its upper-case
    // spelling.
    const auto found = pc::findDosFile("kartu.bat");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(readFile(*found), expected);
    std::filesystem::remove(*found);
  }
}

}  // namespace
