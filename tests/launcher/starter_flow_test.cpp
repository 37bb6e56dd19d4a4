// The launcher end to end in one headless PC, with small stand-ins for the
// game and the driver programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "launcher/intro.h"
#include "launcher/starter.h"
#include "launcher_fixture.h"
#include "platform/dos/console.h"
#include "platform/errors.h"
#include "platform/dos/files.h"
#include "platform/host/headless.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/shell/command.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace {

struct Seen {
  std::vector<std::string> events;  // commands of starter, programs run
  std::string batchWhileGameRan;
  bool menuExeWhileGameRan = false;
  bool pictureWhenRenaming = false;
  // Virtual times at which the first rename and the batch file were asked for; the time between
  // them spans the picture's wait.
  pc::Nanos renameAt = 0;
  pc::Nanos kartuAt = 0;
  int sbmidchkStatus = 0;
};
Seen seen;

// Looks the file up by its DOS name. A missing file gives an empty string, so the two cannot be
// told apart here.
std::string readAll(const std::string& dosName) {
  const auto path = pc::findDosFile(dosName);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stands in front of the real interpreter: it notes the command line, then lets the interpreter
// carry it out, so renames and batch lines really take effect. Noting comes first, because the
// programs of kartu.bat run inside commandMain and must follow "command: kartu" in the list.
void commandSpy() {
  const std::string& line = pc::programArguments();
  seen.events.push_back("command: " + line);
  if (line == "ren menu.jod menu.exe") {
    seen.renameAt = pc::virtualNow();
    // 5Ah is the colour that fills the test picture, so the first pixel tells whether it is on the
    // screen at the rename.
    seen.pictureWhenRenaming = pc::screenState().framebuffer[0] == 0x5a;
  }
  if (line == "kartu") seen.kartuAt = pc::virtualNow();
  pc::shell::commandMain();
}

// One body for three programs. The entry is put together from the running program's name, its
// arguments and the redirection, so unloading a driver reads "sbmidi /u >nul".
void driverStandIn() {
  std::string entry = pc::runningProgram();
  if (!pc::programArguments().empty()) entry += " " + pc::programArguments();
  if (pc::consoleToNul()) entry += " >nul";
  seen.events.push_back(entry);
  // The batch file tests this status with "if errorlevel 1": 0 goes on to load the driver, 1 jumps
  // over it.
  if (pc::runningProgram() == "sbmidchk") pc::endProgramWithStatus(seen.sbmidchkStatus);
}

// The game ends only by a break that it does not trap.
void gameStandIn() {
  seen.events.push_back("menu");
  // Read while the game runs, because starter deletes the batch file and renames menu.exe back
  // afterwards.
  seen.batchWhileGameRan = readAll("kartu.bat");
  seen.menuExeWhileGameRan = pc::findDosFile("menu.exe").has_value();
  // The loop has no exit of its own: the requested break has to end the program from within a
  // statement.
  pc::requestBreak();
  for (;;) pc::statement(1);
}

// Six pairs of a label line and a value line, twelve lines in all; only the music and driver
// values vary.
std::string options(const std::string& music, const std::string& driver) {
  const std::string values[] = {"on", music, "alus1.dat", "normaali", driver, "x"};
  std::string text;
  for (const std::string& v : values) text += "label\r\n" + v + "\r\n";
  return text;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

class StarterFlowTest : public launcher_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The record is global and outlives a test, so it is cleared here.
    seen = Seen{};
    pc::registerProgram("starter", launcher::starterMain);
    pc::registerProgram("command", commandSpy);
    pc::registerProgram("menu", gameStandIn);
    for (const char* id : {"sbmidchk", "sbmidi", "sb122old"}) pc::registerProgram(id, driverStandIn);
    for (const char* id : {"sbmidchk", "sbmidi", "sb122old"})
      ASSERT_TRUE(pc::writeProgramFile(std::string(id) + ".exe", id));
    // The game waits under this name; starter has it renamed to menu.exe before it is run.
    ASSERT_TRUE(pc::writeProgramFile("menu.jod", "menu"));
    // A whole-screen picture of colour 5Ah.
    writeFile("alku2.joo", std::string("\xfd\x00\xa0\x00\x00\x00\xfa", 7) + std::string(64000, '\x5a'));
  }

  // Writes options.dat afresh and returns starter's exit status. Esc, scan code 1, is pressed and
  // not released, so it counts as held for the whole run.
  int runStarter(const std::string& music, const std::string& driver, bool escHeld = true) {
    writeFile("options.dat", options(music, driver));
    if (escHeld) pc::keyEvent(1, false, true);
    return pc::runFirstProgram("starter", "");
  }

  // The cells are joined as they lie in memory, with nothing added between rows, so a plain find
  // works on the result.
  static std::string screenText() {
    const auto& cells = pc::screenState().textCells;
    return std::string(reinterpret_cast<const char*>(cells.data()), cells.size());
  }
  static std::vector<std::string> stageNames() {
    std::vector<std::string> names;
    for (const pc::StageMark& m : pc::stageMarks()) names.push_back(m.name);
    return names;
  }
};

// The batch text and the programs run are separate expectations, since a jump in the batch file
// can pass over a line that is written there.
struct MusicOnCase {
  const char* driver;
  int sbmidchkStatus;
  std::vector<std::string> batch;
  std::vector<std::string> programs;
};

// With driver 1 and status 1 the batch file is the same as with status 0, but the jump passes over
// "sbmidi >nul". The unloading line stands after the label and the game, so it still runs, without
// a load before it.
TEST_F(StarterFlowTest, MusicOnRunsTheBatchFileThenTidiesUp) {
  const std::vector<std::string> sbmidi = {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", "sbmidi >nul",
                                           ":skipsbmidi", "menu", "sbmidi /u >nul"};
  const std::vector<std::string> sb122old = {"cls",        "sbmidchk", "if errorlevel 1 goto skipsbmidi",
                                             "sb122old >nul", ":skipsbmidi", "menu", "sb122old /u >nul"};
  // Driver 3 gets no load or unload line, yet the test, the jump and its label stay.
  const std::vector<std::string> none = {"cls", "sbmidchk", "if errorlevel 1 goto skipsbmidi", ":skipsbmidi",
                                         "menu"};
  const MusicOnCase cases[] = {
      {"1", 0, sbmidi, {"sbmidchk", "sbmidi >nul", "menu", "sbmidi /u >nul"}},
      {"2", 0, sb122old, {"sbmidchk", "sb122old >nul", "menu", "sb122old /u >nul"}},
      {"1", 1, sbmidi, {"sbmidchk", "menu", "sbmidi /u >nul"}},
      {"3", 0, none, {"sbmidchk", "menu"}},
  };
  for (const MusicOnCase& c : cases) {
    SCOPED_TRACE(std::string("driver ") + c.driver + ", driver test status " + std::to_string(c.sbmidchkStatus));
    pc::powerOn(launcher_test::headlessSettings());
    seen = Seen{};
    seen.sbmidchkStatus = c.sbmidchkStatus;
    // Puts the game's file back if the case before failed to, so that one failure does not spread
    // to the next.
    if (!exists("menu.jod")) std::filesystem::rename("menu.exe", "menu.jod");

    EXPECT_EQ(runStarter("on", c.driver), 0);

    // Only programs leave an entry: cls, the if line and the label are the interpreter's own work.
    // The entries after "menu" also show that the break ends the game alone, while the batch file
    // and starter carry on.
    std::vector<std::string> expected = {"command: ren menu.jod menu.exe", "command: kartu"};
    expected.insert(expected.end(), c.programs.begin(), c.programs.end());
    expected.push_back("command: ren menu.exe menu.jod");
    EXPECT_EQ(seen.events, expected);
    EXPECT_EQ(seen.batchWhileGameRan, crlf(c.batch));
    EXPECT_TRUE(seen.menuExeWhileGameRan);
    EXPECT_TRUE(exists("menu.jod"));
    EXPECT_FALSE(exists("menu.exe"));
    EXPECT_FALSE(exists("kartu.bat"));
    EXPECT_EQ(pc::screenState().mode, 0);
    EXPECT_NE(screenText().find(launcher::kFarewell), std::string::npos);
  }
}

TEST_F(StarterFlowTest, EscHeldSkipsTheIntroAndStartsTheGameAtOnce) {
  runStarter("on", "1");
  // The presenting text and the launcher pause of the full intro are missing here.
  EXPECT_EQ(stageNames(), (std::vector<std::string>{"logo", "alku2 wait", "exit"}));
  EXPECT_TRUE(seen.pictureWhenRenaming);
  // The wait's first pass sees Esc: far less than its 100,000 passes.
  EXPECT_LT(seen.kartuAt - seen.renameAt, pc::kSecond / 10);
}

TEST_F(StarterFlowTest, MusicOffIsReplacedByTheGame) {
  runStarter("off", "1");
  EXPECT_EQ(seen.events, (std::vector<std::string>{"command: ren menu.jod menu.exe", "menu"}));
  EXPECT_TRUE(exists("menu.exe"));
  EXPECT_FALSE(exists("menu.jod"));
  EXPECT_FALSE(exists("kartu.bat"));
  EXPECT_EQ(stageNames().back(), "alku2 wait");
}

// "On" is neither "on" nor "off": no game, and the exit stage's delete of
// the batch file that was never written stops the launcher.
TEST_F(StarterFlowTest, MusicNeitherOnNorOffGoesStraightToTheExitStage) {
  pc::keyEvent(57, false, true);  // a key for the error report's wait
  pc::keyEvent(57, false, false);
  EXPECT_EQ(runStarter("On", "1"), pc::kRuntimeErrorStatus);
  EXPECT_EQ(seen.events,
            (std::vector<std::string>{"command: ren menu.jod menu.exe", "command: ren menu.exe menu.jod"}));
  // The rename back comes before the failing delete, so the game's file has its old name again
  // despite the error.
  EXPECT_TRUE(exists("menu.jod"));
  EXPECT_FALSE(exists("kartu.bat"));
  const std::string text = screenText();
  const std::size_t farewell = text.find(launcher::kFarewell);
  ASSERT_NE(farewell, std::string::npos);
  // Searching from the farewell onwards proves the order: the error message comes after it.
  EXPECT_NE(text.find(pc::errors::kFileNotFound, farewell), std::string::npos);
}

// The first rename finds no menu.jod, but the batch file can still run menu.exe, and the closing
// rename leaves the file as menu.jod.
TEST_F(StarterFlowTest, GameStartsWhenOnlyMenuExeIsThere) {
  std::filesystem::rename("menu.jod", "menu.exe");
  EXPECT_EQ(runStarter("on", "3"), 0);
  EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "menu"), seen.events.end());
  EXPECT_TRUE(exists("menu.jod"));
  EXPECT_FALSE(exists("menu.exe"));
}

// The failed renames and the missing program do not stop starter: it still ends with status 0 and
// deletes its batch file.
TEST_F(StarterFlowTest, NoGameFileShowsTheInterpretersMessageAndExits) {
  std::filesystem::remove("menu.jod");
  EXPECT_EQ(runStarter("on", "3"), 0);
  EXPECT_EQ(std::find(seen.events.begin(), seen.events.end(), "menu"), seen.events.end());
  EXPECT_FALSE(exists("kartu.bat"));
}

TEST_F(StarterFlowTest, FullIntroRunsEveryStageInOrder) {
  runStarter("on", "3", false);
  EXPECT_EQ(stageNames(),
            (std::vector<std::string>{"logo", "PROUDLY PRESENTS", "launcher pause", "alku2 wait", "exit"}));
  EXPECT_EQ(seen.events.back(), "command: ren menu.exe menu.jod");
}

TEST_F(StarterFlowTest, MissingOptionsOrPictureStopsTheLauncherBeforeAnyRename) {
  struct StopCase {
    const char* what;
    std::optional<std::string> options;
    bool picture;
  };
  std::string eightFields = options("on", "1");
  // Cuts at the first "label" after "normaali", which leaves four pairs, or eight lines: the
  // driver and the last value are gone.
  eightFields.resize(eightFields.find("label", eightFields.find("normaali")));
  const StopCase cases[] = {
      {"no options.dat", std::nullopt, true},
      {"eight fields: enough for the game, not for starter", eightFields, true},
      {"no alku2.joo", options("on", "1"), false},
  };
  // Kept in memory so that a case can write the picture again, whatever an earlier one removed.
  const std::string picture = readFile("alku2.joo");
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::powerOn(launcher_test::headlessSettings());
    seen = Seen{};
    std::filesystem::remove("options.dat");
    if (c.options) writeFile("options.dat", *c.options);
    if (c.picture)
      writeFile("alku2.joo", picture);
    else
      std::filesystem::remove("alku2.joo");
    pc::keyEvent(57, false, true);  // a key for the error report's wait
    pc::keyEvent(57, false, false);

    // Called directly, since runStarter would write a complete options.dat over the one this case
    // needs.
    EXPECT_EQ(pc::runFirstProgram("starter", ""), pc::kRuntimeErrorStatus);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(exists("menu.jod"));
    EXPECT_FALSE(exists("kartu.bat"));
  }
}

// The break keys starter catches do nothing; any other Ctrl+Break ends it
// at once, before the game's file is renamed.
TEST_F(StarterFlowTest, CaughtBreakKeysDoNothingDuringTheIntro) {
  struct BreakCase {
    const char* what;
    const char* keys;  // script lines at 0.5-1.3 s, inside the logo
    bool caught;
  };
  // Num Lock makes the difference for Ctrl+Scroll Lock, which is caught plain or with Caps Lock
  // but not with Num Lock. Ctrl+Break is caught in all four lock states, but not with Shift held.
  const BreakCase cases[] = {
      {"Ctrl+Break", "1 press Ctrl\n1.1 tap Break\n1.3 release Ctrl\n", true},
      {"Ctrl+Break, Num Lock on", "0.5 tap NumLock\n1 press Ctrl\n1.1 tap Break\n1.3 release Ctrl\n", true},
      {"Ctrl+Break, Caps Lock on", "0.5 tap CapsLock\n1 press Ctrl\n1.1 tap Break\n1.3 release Ctrl\n", true},
      {"Ctrl+Break, both locks on",
       "0.5 tap NumLock\n0.6 tap CapsLock\n1 press Ctrl\n1.1 tap Break\n1.3 release Ctrl\n", true},
      {"Ctrl+Scroll Lock", "1 press Ctrl\n1.1 tap ScrollLock\n1.3 release Ctrl\n", true},
      {"Ctrl+Scroll Lock, Caps Lock on", "0.5 tap CapsLock\n1 press Ctrl\n1.1 tap ScrollLock\n1.3 release Ctrl\n",
       true},
      {"Ctrl+Scroll Lock, Num Lock on", "0.5 tap NumLock\n1 press Ctrl\n1.1 tap ScrollLock\n1.3 release Ctrl\n",
       false},
      {"Shift+Ctrl+Break", "1 press LeftShift\n1 press Ctrl\n1.1 tap Break\n1.3 release Ctrl\n", false},
  };
  // With the music off the game replaces starter, so a menu.exe left behind is a second sign that
  // the intro ran to its end.
  writeFile("options.dat", options("off", "1"));
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.what);
    seen = Seen{};
    // A caught break lets the game start and leaves menu.exe, so the next case needs the name put
    // back.
    if (!exists("menu.jod")) std::filesystem::rename("menu.exe", "menu.jod");
    pc::Settings settings = launcher_test::headlessSettings();
    // The end line at 60 s bounds the run in virtual time.
    settings.scriptText = std::string(c.keys) + "60 end\n";
    pc::runHeadless(settings, "starter");
    const bool gameRan = std::find(seen.events.begin(), seen.events.end(), "menu") != seen.events.end();
    EXPECT_EQ(gameRan, c.caught);
    // An uncaught break leaves menu.jod untouched, because starter ends before its first rename.
    EXPECT_EQ(exists("menu.jod"), !c.caught);
  }
}

}  // namespace
