/*
 * Drives the console, the runtime error report and the pointer of an emulated PC and checks what
 * each leaves behind. Console output is read back twice, from the text cells of the screen state
 * and from the captured stdout, since both must agree on what was printed. The error report is
 * checked on stderr as well as on the screen. The pointer test sets the device's state and polls
 * it as a program would.
 */
#include <string>

#include "pc_fixture.h"
#include "platform/dos/console.h"
#include "platform/dos/process.h"

namespace pc::test {
namespace {

class ConsoleTest : public PcTest {};

// Rows count from 1, as the cursor's do: row 2 with length 4 reads cells 80 to 83.
std::string cellRow(int row, int length) {
  const auto& cells = screenState().textCells;
  return std::string(cells.begin() + (row - 1) * 80, cells.begin() + (row - 1) * 80 + length);
}

TEST_F(ConsoleTest, TeletypeLinesInTextMode) {
  setScreenMode(0);
  testing::internal::CaptureStdout();
  consoleWrite("1 file(s) renamed\r\nnext\nabc\rX");
  EXPECT_EQ(cellRow(1, 17), "1 file(s) renamed");
  EXPECT_EQ(cellRow(2, 4), "next");
  EXPECT_EQ(cellRow(3, 3), "Xbc");  // a lone CR returns to column 1
  EXPECT_EQ(screenState().cursorColumn, 2);

  // The tab fills to column 9, the BEL leaves no cell, and the backspace steps back onto c, which
  // d overwrites.
  consoleWrite("\r\nab\tc\a\bd\r\n");
  EXPECT_EQ(cellRow(4, 9), "ab      d");

  setConsoleToNul(true);
  consoleWrite("hidden\r\n");
  setConsoleToNul(false);
  EXPECT_EQ(cellRow(5, 6), std::string(6, ' '));
  // Stdout gets the lines as they ended up on screen, not the raw bytes: Xbc instead of abc, CR,
  // X.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 file(s) renamed\nnext\nXbc\nab      d\n");
}

TEST_F(ConsoleTest, ScrollsAtTheLastRowInGraphicsMode) {
  for (int i = 0; i < 30; ++i) consoleWrite("line\r\n");
  EXPECT_EQ(screenState().cursorRow, 25);
  EXPECT_EQ(screenState().cursorColumn, 1);
}

TEST_F(ConsoleTest, ErrorReportShowsTheErrorThenWaitsForAKey) {
  for (const int mode : {0, 13, 12, 7}) {
    freshPc();
    setScreenMode(mode);
    keyEvent(57, false, true);  // a key is waiting already
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    showRuntimeErrorReport(RuntimeError(errors::kInputPastEnd, "in \"options.dat\" (lines must end in CR LF)"));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Input past end of file in \"options.dat\" (lines must end in CR LF)\n"
              "Hit any key to return to system\n")
        << mode;
    EXPECT_EQ(out, "") << mode;
    EXPECT_EQ(readKey(), "") << mode;  // the key was taken
    if (mode == 0) {
      EXPECT_EQ(cellRow(1, 22), "Input past end of file");
    }
    if (mode == 13) {
      EXPECT_EQ(screenState().cursorRow, 4);  // 66 characters, wrapped, then one more line
    }
  }
  EXPECT_EQ(errorLine(RuntimeError(errors::kFileNotFound, "\"rip.joo\"")), "File not found: \"rip.joo\"");
  EXPECT_EQ(errorLine(RuntimeError(errors::kIllegalFunctionCall)), "Illegal function call");
}

class PointerTest : public PcTest {};

TEST_F(PointerTest, WithAndWithoutADevice) {
  // Starting at 1 makes the zeros below prove that the calls wrote the variables.
  std::int16_t x = 1, y = 1, left = 1, right = 1;
  readPointerPosition(x, y);
  readPointerButtons(left, right);
  EXPECT_EQ(std::tie(x, y, left, right), std::make_tuple(0, 0, 0, 0));
  setPointerPosition(123, 45);
  setPointerButton(0, true);
  readPointerPosition(x, y);
  readPointerButtons(left, right);
  // A pressed button reads as -1, BASIC's true.
  EXPECT_EQ(std::tie(x, y, left, right), std::make_tuple(123, 45, -1, 0));
  setPointerPresent(false);
  readPointerPosition(x, y);
  readPointerButtons(left, right);
  EXPECT_EQ(std::tie(x, y, left, right), std::make_tuple(0, 0, 0, 0));
}

}  // namespace
}  // namespace pc::test
