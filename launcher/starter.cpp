/*
 * Runs the intro, starts the game and cleans up after it. starterMain resets the shared state,
 * sets the screen, swallows the break keys and reads the options, then draws the logo. Esc during
 * the logo skips the typed text and its pause but not the launch. The music and driver options
 * read at the start decide how the launch stage runs the game, and the exit stage undoes the
 * launch's file rename before it ends the program.
 */
#include "launcher/starter.h"

#include <string>
#include <vector>

#include "options/options_file.h"
#include "launcher/batch_file.h"
#include "launcher/intro.h"
#include "launcher/logo.h"
#include "platform/dos/files.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace launcher {
namespace {

constexpr float kPausePasses = 500000.0f;
constexpr float kWaitPasses = 100000.0f;

struct StarterState {
  Pen pen;
  std::string starsOption;
  std::string musicOption;
  std::string shipFile;
  std::string difficultyWord;
  std::string driverOption;
  std::string sixthValue;
  float letterCount = 0.0f;
  float pauseCount = 0.0f;
  float waitCount = 0.0f;
};
StarterState state;

void doNothing() {}

void readOptions() {
  const std::vector<std::string> values = options::readOptionsFile(12);
  state.starsOption = values[0];
  state.musicOption = values[1];
  state.shipFile = values[2];
  state.difficultyWord = values[3];
  state.driverOption = values[4];
  state.sixthValue = values[5];
}

// No key is read here, so the pause runs its full 500000 passes.
void pauseAfterTyping() {
  state.pauseCount = 0.0f;
  while (state.pauseCount < kPausePasses) {
    state.pauseCount = state.pauseCount + 1.0f;
    pc::statement(2);
  }
}

void launchAndWait() {
  pc::markStage("alku2 wait");
  pc::clearScreen();
  pc::loadBlockImage("alku2.joo", pc::kVideoMemory);
  state.waitCount = 0.0f;
  pc::statement(1);
  // The game is stored as menu.jod and must bear its .exe name before either launch below;
  // exitStage renames it back, so that the next start finds menu.jod again.
  pc::runShellCommand("ren menu.jod menu.exe");
  for (;;) {
    pc::statement(6);  // the tests and the add of one pass
    // Esc moves the count to the limit, so the tests below launch the game in this same pass.
    if (pc::readScanCode() == 1) state.waitCount = kWaitPasses;
    // With music on, the batch file must be written before the shell command that runs it, and the
    // driver option shapes its lines. With music off, the game runs directly. The equality tests
    // rely on the count moving in exact steps of 1.
    if (state.waitCount == kWaitPasses && state.musicOption == "on") writeBatchFile(state.driverOption);
    if (state.waitCount == kWaitPasses && state.musicOption == "on") pc::runShellCommand("kartu");
    if (state.waitCount == kWaitPasses && state.musicOption == "off") pc::runProgram("menu.exe");
    if (state.waitCount >= kWaitPasses) return;
    // The add follows the tests, so without Esc the launch comes in pass 100001, when the count
    // has gone from 0 to 100000.
    state.waitCount = state.waitCount + 1.0f;
  }
}

[[noreturn]] void exitStage() {
  pc::markStage("exit");
  pc::runShellCommand("ren menu.exe menu.jod");
  pc::setScreenMode(12);
  pc::setScreenMode(0);
  pc::printText(kFarewell, true);
  pc::deleteFile(kBatchFileName);
  pc::endProgram();
}

}  // namespace

void installBreakKeys() {
  for (const BreakKey& key : kBreakKeys) {
    pc::defineUserKey(key.number, key.flagByte, key.scanCode);
    pc::setKeyTrap(key.number, doNothing);
    pc::enableKeyTrap(key.number);
  }
}

void typeProudlyPresents() {
  pc::setTextColour(1);
  for (const TypedLetter& typed : kTypedLetters) {
    const std::string text(1, typed.letter);
    // The counter lives in the shared state and stands at 101 after each letter.
    for (state.letterCount = 1.0f; state.letterCount <= static_cast<float>(kPrintsPerLetter);
         state.letterCount = state.letterCount + 1.0f) {
      pc::statement(2);
      pc::setTextCursor(kTypingRow, typed.column);
      pc::printText(text, true);
    }
  }
}

void starterMain() {
  // The state outlives a call, so a second run in the same process would otherwise begin with old
  // counts and options.
  state = StarterState{};
  pc::setScreenMode(13);
  state.pen = Pen{20.0f, 100.0f};
  pc::statement(2);
  installBreakKeys();
  readOptions();

  pc::markStage("logo");
  if (!drawLogo(state.pen).escaped) {
    pc::markStage("PROUDLY PRESENTS");
    typeProudlyPresents();
    pc::markStage("launcher pause");
    pauseAfterTyping();
  }
  launchAndWait();
  exitStage();
}

}  // namespace launcher
