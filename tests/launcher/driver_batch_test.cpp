// The batch file against the real driver programs: the driver is loaded
// around the game and unloaded afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "apps/programs.h"
#include "launcher_fixture.h"
#include "platform/dos/files.h"
#include "platform/host/headless.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/shell/command.h"
#include "platform/sound/card.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"

namespace {

// Programs are registered as functions without arguments or results, so the two below report what
// they saw through these globals.
std::optional<pc::sound::ResidentDrivers> driversWhileGameRan;
std::optional<pc::sound::ResidentDrivers> driversAtExit;

// Takes the place of the game: it notes which drivers are resident, then asks for a break and runs
// statements until that break ends it.
void gameStandIn() {
  driversWhileGameRan = pc::sound::residentDrivers();
  pc::requestBreak();
  for (;;) pc::statement(1);
}

// Wraps the real command interpreter. The rename of menu.exe back to menu.jod marks the moment
// after the game at which the driver should be gone; every call is still passed on.
void commandSpy() {
  if (pc::programArguments() == "ren menu.exe menu.jod") driversAtExit = pc::sound::residentDrivers();
  pc::shell::commandMain();
}

class DriverBatchTest : public launcher_test::TempDirTest {};

TEST_F(DriverBatchTest, DriverIsResidentOnlyWhileTheGameRuns) {
  if (!pc::sound::findSoundfont()) GTEST_SKIP() << "no General MIDI soundfont installed";
  apps::registerProjectPrograms();
  // Registered after the project's programs so that these two take over the names "menu" and
  // "command".
  pc::registerProgram("menu", gameStandIn);
  pc::registerProgram("command", commandSpy);
  for (const char* id : {"sbmidchk", "sbmidi", "sb122old"})
    ASSERT_TRUE(pc::writeProgramFile(std::string(id) + ".exe", id));
  ASSERT_TRUE(pc::writeProgramFile("menu.jod", "menu"));
  // The explicit length of 7 keeps the zero bytes, at which a plain C string would end.
  writeFile("alku2.joo", std::string("\xfd\x00\xa0\x00\x00\x40\x00", 7) + std::string(64, '\x01'));
  // The FM driver loads its instrument bank from the game directory.
  const std::filesystem::path bank = std::filesystem::path(PC_GAME_DIR) / "FMBANK.DAT";
  if (!std::filesystem::exists(bank)) GTEST_SKIP() << "the game directory is not laid out";
  std::filesystem::copy_file(bank, "FMBANK.DAT");

  for (const char* driver : {"1", "2"}) {
    SCOPED_TRACE(std::string("driver ") + driver);
    driversWhileGameRan.reset();
    // Starts out filled on purpose: only the spy can empty it, so an empty value at the end proves
    // that the rename was reached and no driver was found.
    driversAtExit = pc::sound::ResidentDrivers{};
    // The driver option is the tenth field, the value after the label "e".
    writeFile("options.dat", std::string("a\r\non\r\nb\r\non\r\nc\r\nalus1.dat\r\nd\r\nnormaali\r\ne\r\n") +
                                 driver + "\r\nf\r\nx\r\n");
    pc::Settings settings = launcher_test::headlessSettings();
    settings.audio = true;
    settings.scriptText = "0 press Esc\n60 end\n";

    EXPECT_EQ(pc::runHeadless(settings, "starter"), 0);

    ASSERT_TRUE(driversWhileGameRan.has_value());
    // The driver may take any interrupt vector from 128 to 255, so only the range is checked.
    EXPECT_GE(driversWhileGameRan->midiVector, 128);
    EXPECT_LE(driversWhileGameRan->midiVector, 255);
    EXPECT_FALSE(driversAtExit.has_value());
    // The run must also tidy up: the game is back under its stored name and the batch file is
    // deleted.
    EXPECT_TRUE(exists("menu.jod"));
    EXPECT_FALSE(exists("kartu.bat"));
  }
}

}  // namespace
