/*
 * Hands command lines to the shell's interpreter with pc::runFirstProgram and compares what
 * follows with what each case lists: the programs run, the console's lines and the files left on
 * disk. SetUp registers the interpreter and the probe programs by id, and makeFiles writes program
 * files that carry those ids, which is how a typed name reaches probe. The probes report through
 * the vector runs, shared by the whole file, so it is cleared before each test and each table
 * case. Further tests cover cls, batches of odd bytes and a batch that only a break can end.
 */
#include "platform/shell/command.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/launcher/launcher_fixture.h"
#include "platform/dos/console.h"
#include "platform/host/host.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"

namespace {

// What the probe programs did: "id args", with " >nul" when their output was
// discarded.
std::vector<std::string> runs;

// One function stands behind all six probe ids and asks runningProgram which one it is. The line
// "p0 > NUL /u" is recorded as "p0 /u >nul": the redirection must be gone from the arguments and
// show only through consoleToNul.
void probe() {
  const std::string& id = pc::runningProgram();
  std::string entry = id;
  if (!pc::programArguments().empty()) entry += " " + pc::programArguments();
  if (pc::consoleToNul()) entry += " >nul";
  runs.push_back(entry);
  // Written even under >nul, so an empty message list in a case proves that the output was
  // discarded.
  pc::consoleWrite("out " + id + "\r\n");
  // The errorlevel cases branch on this status: p1 ends with 1, p2 with 2, the others with 0.
  pc::endProgramWithStatus(id == "p1" ? 1 : id == "p2" ? 2 : 0);
}

using Files = std::vector<std::pair<std::string, std::string>>;  // "prog:ID" makes a program file

// The lists runs and messages are compared whole, so an empty one means that nothing may run or
// show; an empty after or absent checks nothing.
struct ShellCase {
  const char* what;
  Files files;
  std::string line;
  std::vector<std::string> runs;
  std::vector<std::string> messages;  // the console's lines, in order
  Files after;                        // files that must hold these bytes
  std::vector<std::string> absent;
};

// "if errorlevel n" holds for n and above, so 2 has to be tested before 1: the other way round,
// p2's status 2 would already jump to :one. With status 1 the first test fails, the second jumps,
// "one" runs and "goto end" skips the rest.
const char* kLevels =
    "if errorlevel 2 goto two\r\nif errorlevel 1 goto one\r\nzero\r\ngoto end\r\n"
    ":one\r\none\r\ngoto end\r\n:two\r\ntwo\r\n:end\r\n";
const Files kLevelProbes = {{"zero.exe", "prog:zero"}, {"one.exe", "prog:one"}, {"two.exe", "prog:two"},
                            {"p0.exe", "prog:p0"},     {"p1.exe", "prog:p1"},   {"p2.exe", "prog:p2"}};
Files withLevels(const std::string& first) {
  Files f = kLevelProbes;
  f.emplace_back("t.bat", first + "\r\n" + kLevels);
  return f;
}

// Where several files could answer to a name, each leads to a different probe, so the recorded id
// tells which was chosen: for "x", p0 means x.com, p1 x.exe and p2 x.bat.
const ShellCase kCases[] = {
    {"ren renames", {{"a.txt", "A"}}, "ren a.txt b.txt", {}, {}, {{"b.txt", "A"}}, {"a.txt"}},
    {"ren matches the source in any case", {{"MENU.JOD", "M"}}, "ren menu.jod menu.exe", {}, {},
     {{"menu.exe", "M"}}, {"MENU.JOD"}},
    {"ren never replaces a file",
     {{"a.txt", "A"}, {"b.txt", "B"}},
     "ren a.txt b.txt",
     {},
     {pc::shell::kDuplicateOrNotFound},
     {{"a.txt", "A"}, {"b.txt", "B"}},
     {}},
    {"ren of a missing file", {}, "ren x.txt y.txt", {}, {pc::shell::kDuplicateOrNotFound}, {}, {"y.txt"}},
    {"ren never moves a file elsewhere", {{"a.txt", "A"}}, "ren a.txt ../a-moved.txt",
     {}, {pc::shell::kInvalidParameter}, {{"a.txt", "A"}}, {"../a-moved.txt"}},
    {"ren needs two names", {{"a.txt", "A"}}, "ren a.txt", {}, {pc::shell::kParameterMissing}, {{"a.txt", "A"}},
     {}},
    {"errorlevel 0", withLevels("p0"), "t", {"p0", "zero"}, {"out p0", "out zero"}, {}, {}},
    {"errorlevel 1", withLevels("p1"), "t", {"p1", "one"}, {"out p1", "out one"}, {}, {}},
    {"errorlevel 2", withLevels("p2"), "t", {"p2", "two"}, {"out p2", "out two"}, {}, {}},
    {"if not errorlevel", withLevels("p0"), "if not errorlevel 1 p1", {"p1"}, {"out p1"}, {}, {}},
    {"a missing label ends the batch",
     {{"p0.exe", "prog:p0"}, {"t.bat", "goto nowhere\r\np0\r\n"}},
     "t",
     {},
     {pc::shell::kLabelNotFound},
     {},
     {}},
    {">nul discards the program's output", {{"p0.exe", "prog:p0"}}, "p0 /u >nul", {"p0 /u >nul"}, {}, {}, {}},
    {"> nul with a blank, before the switch", {{"p0.exe", "prog:p0"}}, "p0 > NUL /u", {"p0 /u >nul"}, {}, {},
     {}},
    {"output shows without >nul", {{"p0.exe", "prog:p0"}}, "p0 /u", {"p0 /u"}, {"out p0"}, {}, {}},
    {".com before .exe before .bat",
     {{"x.com", "prog:p0"}, {"x.exe", "prog:p1"}, {"x.bat", "p2\r\n"}, {"p2.exe", "prog:p2"}},
     "x",
     {"p0"},
     {"out p0"},
     {},
     {}},
    {".exe before .bat", {{"X.EXE", "prog:p1"}, {"x.bat", "p2\r\n"}, {"p2.exe", "prog:p2"}}, "x", {"p1"},
     {"out p1"}, {}, {}},
    {"a batch found in any case", {{"KARTU.BAT", "p0\r\n"}, {"p0.exe", "prog:p0"}}, "kartu", {"p0"}, {"out p0"},
     {}, {}},
    {"a named extension must match", {{"x.com", "prog:p0"}, {"x.exe", "prog:p1"}}, "x.exe", {"p1"}, {"out p1"},
     {}, {}},
    {"a file that is not a program", {{"menu.jod", "prog:p0"}}, "menu.jod", {}, {pc::shell::kBadCommand}, {},
     {}},
    {"a foreign executable", {{"menu.exe", "MZ not one of ours"}}, "menu", {}, {pc::shell::kBadCommand}, {}, {}},
    {"an unknown command", {}, "format c:", {}, {pc::shell::kBadCommand}, {}, {}},
    {"a batch named in a batch takes its place",
     {{"a.bat", "b\r\np1\r\n"}, {"b.bat", "p0\r\n"}, {"p0.exe", "prog:p0"}, {"p1.exe", "prog:p1"}},
     "a",
     {"p0"},
     {"out p0"},
     {},
     {}},
    {"bare LF line ends", {{"t.bat", "p0\np1\n"}, {"p0.exe", "prog:p0"}, {"p1.exe", "prog:p1"}}, "t",
     {"p0", "p1"}, {"out p0", "out p1"}, {}, {}},
    // A batch file is read a line at a time, as DOS does: one that renames
    // itself away is missing at its next line.
    {"a batch that renames itself", {{"t.bat", "ren t.bat u.bat\r\np0\r\n"}, {"p0.exe", "prog:p0"}}, "t", {},
     {pc::shell::kBatchFileMissing}, {{"u.bat", "ren t.bat u.bat\r\np0\r\n"}}, {"t.bat"}},
    {"ren of a file above the drive", {{"a.txt", "A"}}, "ren ..\\a.txt b.txt", {},
     {pc::shell::kDuplicateOrNotFound}, {{"a.txt", "A"}}, {"b.txt"}},
    {"a batch above the drive", {{"p0.exe", "prog:p0"}}, "..\\t.bat", {}, {pc::shell::kBadCommand}, {}, {}},
};

class CommandTest : public launcher_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runs.clear();
    pc::registerProgram("command", pc::shell::commandMain);
    for (const char* id : {"p0", "p1", "p2", "zero", "one", "two"}) pc::registerProgram(id, probe);
  }

  // The mode 0 screen as lines, trailing blanks and empty lines dropped.
  static std::vector<std::string> consoleLines() {
    std::vector<std::string> lines;
    const auto& cells = pc::screenState().textCells;
    for (int row = 0; row < 25; ++row) {
      // Built with an explicit length, because a zero cell would otherwise end the line early.
      std::string line(reinterpret_cast<const char*>(&cells[static_cast<std::size_t>(row * 80)]), 80);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  static void makeFiles(const Files& files) {
    for (const auto& [name, content] : files) {
      // Position 0 makes rfind match at the start only; substr(5) then drops "prog:", so "prog:p0"
      // writes a program file for p0.
      if (content.rfind("prog:", 0) == 0)
        ASSERT_TRUE(pc::writeProgramFile(name, content.substr(5)));
      else
        writeFile(name, content);
    }
  }
};

TEST_F(CommandTest, RunsBuiltInsProgramsAndBatchFiles) {
  for (const ShellCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Leftovers would change later results: a b.txt from the first case would turn the next rename
    // to b.txt into a duplicate.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(entry);
    runs.clear();
    makeFiles(c.files);
    pc::setScreenMode(0);

    pc::runFirstProgram("command", c.line);

    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(consoleLines(), c.messages);
    for (const auto& [name, content] : c.after) {
      EXPECT_TRUE(exists(name)) << name;
      EXPECT_EQ(readFile(name), content) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(exists(name)) << name;
  }
}

TEST_F(CommandTest, ClsClearsTheScreen) {
  pc::setScreenMode(13);
  // Colour 4 everywhere first, so that the zeros found below come from cls and not from the mode
  // change.
  pc::fillBox(0, 0, 319, 199, 4);
  pc::runFirstProgram("command", "cls");
  for (std::uint8_t c : pc::screenState().framebuffer) ASSERT_EQ(c, 0);
}

// Whatever a batch holds, the interpreter comes back.
TEST_F(CommandTest, BatchOfArbitraryBytesEnds) {
  // The fixed seed gives the same batches in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> batches = {
      std::string("\0\0\0\r\n\r\r\n>\n>>\n> \n:\n::\ngoto\ngoto :\nif\nif errorlevel\nif errorlevel x y\n", 68),
      "if errorlevel 0 if errorlevel 0 if errorlevel 0 if errorlevel 0 if errorlevel 0 ren\r\n",
      std::string(100000, 'i') + "\r\n" + std::string(5000, '\n') + "\x1a" + "goto x\r\n:x\r\ngoto x\r\n",
  };
  for (int n = 0; n < 20; ++n) {
    std::string bytes(static_cast<std::size_t>(random() % 2000), '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    batches.push_back(bytes);
  }
  for (const std::string& bytes : batches) {
    writeFile("z.bat", bytes);
    pc::setScreenMode(0);
    pc::runFirstProgram("command", "z");
    // This test writes no program files, so no probe can run; the main check is that the call
    // above returns at all.
    EXPECT_TRUE(runs.empty());
  }
}

// A batch that loops for ever, as on DOS, is ended by a break (a window
// close): every line is a check point.
TEST_F(CommandTest, LoopingBatchEndsAtABreak) {
  class BreakAfterRefreshes : public pc::Host {
   public:
    void refresh() override {
      // Asks once, at the third call; later refreshes are only counted, hence "at least 3" below.
      if (++refreshes == 3) pc::requestBreak();
    }
    int refreshes = 0;
  } host;
  writeFile("loop.bat", ":top\r\ngoto top\r\n");
  pc::attachHost(&host);
  pc::runFirstProgram("command", "loop");
  // The host is a local object and must be detached before it goes out of scope.
  pc::attachHost(nullptr);
  EXPECT_GE(host.refreshes, 3);
}

}  // namespace
