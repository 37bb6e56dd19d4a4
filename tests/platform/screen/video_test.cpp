/*
 * Draws through the screen routines on a freshly powered-on headless PC and checks the result in
 * the live framebuffer and the other fields of screenState(). The expected picture is a
 * hand-worked table, a count, or the output of a slow model: walkedLine for lines and expectedPut
 * for sprites. Those models plot pixel by pixel with a bounds check at each, so that clipping in
 * the real routines can be compared with a whole-screen picture. Tests that draw several scenes
 * set mode 13 between them, because that clears the screen. The last test stands apart from the
 * machine and checks only the rounding of reals to whole pixels.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/pc_fixture.h"
#include "platform/screen/font_data.h"
#include "platform/ports.h"
#include "platform/dos/realmem.h"

namespace pc::test {
namespace {

using Screen = std::array<std::uint8_t, kFramebufferSize>;

// The framebuffer is row-major, 320 bytes to a row, so (1, 1) is byte 321. Nothing is clipped
// here: x must be 0 to 319 and y 0 to 199, or the index means another pixel or none.
std::uint8_t px(int x, int y) { return screenState().framebuffer[static_cast<std::size_t>(y * kScreenWidth + x)]; }
// This is a reference to the live screen, not a snapshot. A test that needs the old picture must
// copy it into a Screen before it draws.
const Screen& fb() { return screenState().framebuffer; }

// A busy background so that drawing over it shows what changed.
void paintBackground() {
  // Rows take colours 100 to 149 and start again every 50 rows. None is 0 or a low text colour
  // such as 12, so a pixel left alone can't pass for ink or paper.
  for (int y = 0; y < kScreenHeight; ++y) fillBox(0, y, 319, y, 100 + y % 50);
}

class VideoTest : public PcTest {};

TEST_F(VideoTest, EveryModeSetClearsAndRestoresDefaults) {
  for (const int mode : {13, 12, 7, 0}) {
    // Each round starts from 13 and then spoils the picture, text colour, cursor and palette, so
    // the defaults checked below must come from the second mode set. The first round sets 13 over
    // 13: choosing the current mode again has to clear too.
    setScreenMode(13);
    paintBackground();
    printText("junk", false);
    setTextColour(3);
    setTextCursor(5, 7);
    setPaletteColour(15, 0);
    setScreenMode(mode);
    const ScreenState& s = screenState();
    EXPECT_EQ(s.mode, mode);
    EXPECT_TRUE(std::all_of(s.framebuffer.begin(), s.framebuffer.end(), [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(s.textCells.begin(), s.textCells.end(), [](auto b) { return b == ' '; }));
    EXPECT_EQ(s.palette, defaultPalette());
    EXPECT_EQ(s.textColour, 15);
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorColumn, 1);
  }
  EXPECT_EQ(raisedBy([] { setScreenMode(5); }).text, errors::kIllegalFunctionCall);
}

TEST_F(VideoTest, TextOverwritesWholeCellsOnly) {
  paintBackground();
  const Screen before = fb();
  setTextCursor(23, 2);
  setTextColour(12);
  printText("Kills:", false);
  int ink = 0, paper = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      // Rows and columns count from 1 and a cell is 8 by 8. Column 2 starts at x = 8 and six
      // letters end at 8 + 48 - 1 = 55; row 23 starts at y = 22 * 8 = 176.
      const bool inCells = x >= 8 && x <= 55 && y >= 176 && y <= 183;
      if (!inCells) {
        ASSERT_EQ(px(x, y), before[static_cast<std::size_t>(y * 320 + x)]) << x << "," << y;
        continue;
      }
      // A character paints its whole cell, with 0 where the glyph has no ink, so no background
      // colour may show through.
      ASSERT_TRUE(px(x, y) == 12 || px(x, y) == 0) << x << "," << y;
      (px(x, y) == 12 ? ink : paper)++;
    }
  // The six cells hold 384 pixels. These loose bounds only show that both colours are really
  // there; the exact shape is checked on the K.
  EXPECT_GT(ink, 30);
  EXPECT_GT(paper, 200);
  // The K is the font's K.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(px(8 + col, 176 + row) == 12, (kFont8x8['K'][row] & (0x80 >> col)) != 0);
  EXPECT_EQ(screenState().cursorColumn, 8);
  EXPECT_EQ(screenState().cursorRow, 23);
}

TEST_F(VideoTest, CursorWrapsAndLineBreaksScrollAtTheLastRow) {
  // Columns 39 and 40 take a and b. The c goes to row 4, column 1, which leaves the cursor at
  // column 2.
  setTextCursor(3, 39);
  printText("abc", false);  // c wraps onto row 4
  EXPECT_EQ(screenState().cursorRow, 4);
  EXPECT_EQ(screenState().cursorColumn, 2);
  printText("G", true);
  EXPECT_EQ(screenState().cursorRow, 5);
  EXPECT_EQ(screenState().cursorColumn, 1);

  // A line break on row 25 moves everything up one text row.
  setTextCursor(24, 1);
  // X lands on row 24 and its line break only moves the cursor to row 25. Y is written there, and
  // its break is the one that scrolls, so X ends on row 23 and Y on row 24.
  printText("X", true);
  printText("Y", true);
  EXPECT_EQ(screenState().cursorRow, 25);
  EXPECT_EQ(screenState().cursorColumn, 1);
  // Compares all 64 pixels of a cell with the font, both ink and gaps; any colour but 0 counts as
  // ink. Row and column count from 1, as for the text cursor.
  auto cellHasGlyph = [](int row, int column, unsigned char c) {
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        if ((px(8 * (column - 1) + k, 8 * (row - 1) + r) != 0) != ((kFont8x8[c][r] & (0x80 >> k)) != 0))
          return false;
    return true;
  };
  EXPECT_TRUE(cellHasGlyph(23, 1, 'X'));
  EXPECT_TRUE(cellHasGlyph(24, 1, 'Y'));
  EXPECT_TRUE(cellHasGlyph(3, 1, 'c'));  // was row 4
  // The row that scrolling uncovers, y = 192 to 199, must be blank and not a copy of the row
  // above.
  for (int x = 0; x < 320; ++x)
    for (int y = 192; y < 200; ++y) ASSERT_EQ(px(x, y), 0);
}

TEST_F(VideoTest, ModeZeroWritesCellsAndFinishedLinesToStandardOutput) {
  setScreenMode(0);
  testing::internal::CaptureStdout();
  printText("Thanks for", false);
  printText(" playing", true);
  // The 80th x completes row 2, which goes out with a newline. The 81st starts row 3 and, as its
  // line isn't finished, is missing from the captured output though it is already in the cells.
  printText(std::string(81, 'x'), false);  // wraps after column 80
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Thanks for playing\n" + std::string(80, 'x') + "\n");
  const auto& cells = screenState().textCells;
  EXPECT_EQ(std::string(cells.begin(), cells.begin() + 18), "Thanks for playing");
  EXPECT_EQ(cells[2 * 80], 'x');
  EXPECT_EQ(screenState().cursorRow, 3);
  EXPECT_EQ(screenState().cursorColumn, 2);

  // This capture only keeps the text out of the test's own output; its result is dropped.
  testing::internal::CaptureStdout();
  setTextCursor(25, 1);
  printText("last", true);
  testing::internal::GetCapturedStdout();
  // The break on row 25 scrolls the cells as it does the pixels: the word moves to row 24, which
  // starts at cell 23 * 80, and row 25 is left as spaces.
  EXPECT_EQ(std::string(cells.begin() + 23 * 80, cells.begin() + 23 * 80 + 4), "last");
  EXPECT_EQ(cells[24 * 80], ' ');
}

TEST_F(VideoTest, NumberText) {
  struct Case {
    float value;
    const char* text;
  };
  // A number starts with a space or a minus sign and ends with a space. A fraction has no 0 before
  // its point, and negative zero prints as plain 0.
  const Case cases[] = {{12.0f, " 12 "},       {-3.0f, "-3 "},          {0.0f, " 0 "},
                        {-0.0f, " 0 "},        {1234567.0f, " 1234567 "}, {-9999999.0f, "-9999999 "},
                        {0.5f, " .5 "},        {-2.25f, "-2.25 "},      {1.0f / 3.0f, " .3333333 "},
                        {100.0f, " 100 "},     {65.125f, " 65.125 "}};
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
  // Whole numbers take a path of their own: the same text as %.7G's, on
  // both sides of its switch to an exponent at ten million.
  auto reference = [](float v) {
    char digits[32];
    // This model holds for whole numbers only: printf would write 0.5 with the leading 0 that
    // numberText leaves out.
    std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(std::fabs(v)));
    return std::string(std::signbit(v) ? "-" : " ") + digits + " ";
  };
  // Whole numbers of this size are exact in a float, so adding 1 visits each of them without
  // drift.
  for (float v = -20000.0f; v <= 20000.0f; v += 1.0f) {
    if (v == 0.0f) continue;
    ASSERT_EQ(numberText(v), reference(v)) << v;
  }
  // Seven digits are the limit: 9999999 is written in full, while 1e7 and 10000001 both come out
  // as 1E+07.
  for (const float v : {9999999.0f, -9999999.0f, 1e7f, -1e7f, 10000001.0f, 16777216.0f, 1e30f, 8388607.0f})
    EXPECT_EQ(numberText(v), reference(v)) << v;
  setTextCursor(1, 1);
  printNumber(-3.0f, true);
  EXPECT_EQ(screenState().cursorRow, 2);
}

// The framebuffer is also real memory at segment A000h, both ways.
TEST_F(VideoTest, TheFramebufferIsTheScreenSegment) {
  setPixel(0, 0, 7);
  setPixel(319, 199, 9);
  EXPECT_EQ(readMemoryByte(0xA000, 0), 7);
  // The last pixel is at 199 * 320 + 319 = 63999.
  EXPECT_EQ(readMemoryByte(0xA000, 63999), 9);
  // A real-mode address is segment * 16 + offset, so 9FFFh:0010h is A0000h, the first pixel.
  EXPECT_EQ(readMemoryByte(0x9FFF, 0x10 + 63999), 9);  // the same byte by another segment
  writeMemoryByte(0xA000, 320 + 1, 5);
  EXPECT_EQ(px(1, 1), 5);
  std::uint8_t bytes[2] = {};
  // Takes a linear address, not a segment, and reads across the end of the picture: the first byte
  // is the last pixel, the second lies just behind it.
  readMemory(0xA0000 + 63999, bytes, 2);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[1], 0);  // past the picture: plain memory
}

TEST_F(VideoTest, PixelsOffTheScreenAreSkippedAndRealsRoundHalfToEven) {
  const Screen blank = fb();
  setPixel(320, 0, 9);
  setPixel(5, -1, 9);
  setPixel(-1, 0, 9);
  setPixel(0, 200, 9);
  EXPECT_EQ(fb(), blank);
  // Halves go to the even neighbour: 4.5 becomes 4 and 5.5 becomes 6, so column 5 stays empty.
  // Rounding halves up would have put the first pixel there.
  setPixel(4.5f, 10, 1);
  setPixel(5.5f, 10, 2);
  setPixel(10, 2.5f, 3);
  setPixel(10, 3.5f, 4);
  setPixel(20.49f, 20.51f, 300);  // a colour keeps its low byte
  EXPECT_EQ(px(4, 10), 1);
  EXPECT_EQ(px(6, 10), 2);
  EXPECT_EQ(px(5, 10), 0);
  EXPECT_EQ(px(10, 2), 3);
  EXPECT_EQ(px(10, 4), 4);
  EXPECT_EQ(px(20, 21), 300 & 0xFF);
}

struct Segment {
  int x1, y1, x2, y2;
};

// Lists the pixels of one colour from top to bottom and, within a row, from left to right. Tests
// rely on that order when they take front() and back() or compare with a list, which must be
// sorted by y and then x. The colour must not be left over from an earlier scene.
std::vector<std::pair<int, int>> setPixels(std::uint8_t colour) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (px(x, y) == colour) out.emplace_back(x, y);
  return out;
}

// Clipping keeps exactly the on-screen pixels of the whole line: the line
// drawn shifted fully onto the screen and shifted back must agree.
TEST_F(VideoTest, ClippedLinesKeepTheirOnScreenPixels) {
  // No line is wider than 319 or taller than 199, so a shifted copy fits on the screen. Some
  // appear in both directions, as the walk starts at the first end, and (-20,-20) to (-5,-1) must
  // leave nothing.
  const Segment lines[] = {
      {-10, 5, 10, 5},     {-50, 20, 100, 61},  {100, 61, -50, 20},  {200, -37, 260, 90},
      {260, 90, 200, -37}, {300, 10, 400, 47},  {10, 180, 77, 250},  {-7, -3, 30, 150},
      {319, 199, 330, 1},  {-20, -20, -5, -1},  {150, -30, 150, 160}, {-30, 100, 280, 100},
  };
  for (const Segment& l : lines) {
    setScreenMode(13);
    // Moves the smallest x and y to 0. The line from (-10,5) to (10,5) is drawn from (0,0) to
    // (20,0); shifted back, its pixels at x = 10 to 20 become 0 to 10 and the rest are dropped.
    const int shiftX = -std::min(l.x1, l.x2), shiftY = -std::min(l.y1, l.y2);
    const int w = std::abs(l.x2 - l.x1), h = std::abs(l.y2 - l.y1);
    ASSERT_LE(w, 319);
    ASSERT_LE(h, 199);
    drawLine(l.x1 + shiftX, l.y1 + shiftY, l.x2 + shiftX, l.y2 + shiftY, 7);
    std::vector<std::pair<int, int>> expected;
    for (const auto& [x, y] : setPixels(7))
      if (x - shiftX >= 0 && x - shiftX < 320 && y - shiftY >= 0 && y - shiftY < 200)
        expected.emplace_back(x - shiftX, y - shiftY);
    // Unclipped, the line is solid: one pixel per step of its longer axis.
    EXPECT_EQ(setPixels(7).size(), static_cast<std::size_t>(std::max(w, h) + 1));
    setScreenMode(13);
    drawLine(l.x1, l.y1, l.x2, l.y2, 7);
    auto got = setPixels(7);
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    EXPECT_EQ(got, expected) << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
  }
}

// The whole line walked step by step from its first end, every pixel
// plotted if it is on the screen: what clipping must reproduce.
Screen walkedLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  Screen out{};
  // The differences are taken in int before they are widened, so the ends must not lie further
  // apart than an int can hold. The caller keeps them between -700 and 1000.
  const long long dx = x2 - x1, dy = y2 - y1;
  // The longer axis moves one pixel at each step and the other follows; at equal lengths x leads.
  const bool steep = std::llabs(dy) > std::llabs(dx);
  const long long major = steep ? std::llabs(dy) : std::llabs(dx), minor = steep ? std::llabs(dx) : std::llabs(dy);
  const int sa = (steep ? dy : dx) < 0 ? -1 : 1, sb = (steep ? dx : dy) < 0 ? -1 : 1;
  // Starting at half of the threshold 2 * major makes the shorter axis step at the midpoint
  // between pixels. From (0,0) to (4,2), err starts at 4 and reaches 8 after the first pixel, so y
  // runs 0, 1, 1, 2, 2.
  long long a = steep ? y1 : x1, b = steep ? x1 : y1, err = major;
  for (long long i = 0; i <= major; ++i, a += sa) {
    const long long x = steep ? b : a, y = steep ? a : b;
    if (x >= 0 && x < 320 && y >= 0 && y < 200) out[static_cast<std::size_t>(y * 320 + x)] = colour;
    err += 2 * minor;
    if (major > 0 && err >= 2 * major) {
      err -= 2 * major;
      b += sb;
    }
  }
  return out;
}

TEST_F(VideoTest, ClippingMatchesTheWholeWalk) {
  // A fixed seed gives the same 2000 lines in each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    // Both bounds are included. The low eight bits are dropped because in a generator that wraps
    // at 32 bits they repeat after short periods.
    return lo + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  for (int t = 0; t < 2000; ++t) {
    const int x1 = next(-700, 1000), y1 = next(-600, 800);
    // Every third line has its ends at most 10 columns apart, so steep lines are well represented.
    const int x2 = t % 3 ? next(-700, 1000) : x1 + next(-10, 10), y2 = next(-600, 800);
    setScreenMode(13);
    drawLine(x1, y1, x2, y2, 5);
    ASSERT_EQ(fb(), walkedLine(x1, y1, x2, y2, 5)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

TEST_F(VideoTest, LinesWithFarEnds) {
  drawLine(-10, 5, 10, 5, 3);
  EXPECT_EQ(setPixels(3).size(), 11u);
  EXPECT_EQ(setPixels(3).front(), std::make_pair(0, 5));
  EXPECT_EQ(setPixels(3).back(), std::make_pair(10, 5));

  setScreenMode(13);
  drawLine(-2000000, 100, 2000000, 100, 4);
  // The ends are the extremes of int, so the length, 4294967295, doesn't fit in an int.
  drawLine(160, 2147483647, 160, -2147483647 - 1, 5);
  drawLine(-100000, -100000, 100000, 100000, 6);
  drawLine(1000, 1000, 2000, 3000, 8);  // wholly off: nothing
  // The lines cross, and a later one covers an earlier one. Columns 100 and 160 are compared with
  // themselves, which leaves the crossings out; the two checks below excuse theirs in the same
  // way.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(px(x, 100), x == 160 || x == 100 ? px(x, 100) : 4);
  for (int y = 0; y < 200; ++y) EXPECT_TRUE(px(160, y) == 5 || y == 160) << y;
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(px(i, i) == 6 || i == 100 || i == 160) << i;
  EXPECT_TRUE(setPixels(8).empty());
}

TEST_F(VideoTest, BoxesAreClippedAndFillsClamped) {
  fillBox(300, 190, 330, 210, 9);
  auto filled = setPixels(9);
  EXPECT_EQ(filled.size(), 20u * 10u);
  EXPECT_EQ(filled.front(), std::make_pair(300, 190));
  EXPECT_EQ(filled.back(), std::make_pair(319, 199));

  setScreenMode(13);
  fillBox(12.5f, 9, 3, 4, 2);  // corners in any order; 12.5 rounds to 12
  // Columns 3 to 12 and rows 4 to 9, both ends included.
  EXPECT_EQ(setPixels(2).size(), 10u * 6u);
  EXPECT_EQ(setPixels(2).back(), std::make_pair(12, 9));

  setScreenMode(13);
  const Screen blank = fb();
  fillBox(400, 10, 500, 20, 5);
  // This box covers every row of the screen but ends at x = -1, one column short of it.
  fillBox(-50, -50, -1, 300, 5);
  drawBox(-50, -50, -1, 300, 5);
  EXPECT_EQ(fb(), blank);

  drawBox(310, 5, 330, 10, 11);  // right edge off the screen
  std::vector<std::pair<int, int>> expected;
  for (int y = 5; y <= 10; ++y)
    for (int x = 310; x <= 319; ++x)
      if (y == 5 || y == 10 || x == 310) expected.emplace_back(x, y);
  // The side at x = 330 is dropped, not pulled in to 319: rows 6 to 9 hold only the pixel at x =
  // 310.
  EXPECT_EQ(setPixels(11), expected);
}

TEST_F(VideoTest, CircleWalksTheMidpointOutlineSqueezedVertically) {
  drawCircle(100, 100, 10.0f, 14);
  const auto pts = setPixels(14);
  int minX = 999, maxX = -1, minY = 999, maxY = -1;
  for (const auto& [x, y] : pts) {
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // The height is squeezed by 213/256: (10 * 213 + 128) / 256 is 8 in whole numbers, so radius 10
  // reaches 10 columns sideways but 8 rows up and down.
  EXPECT_EQ(std::tie(minX, maxX, minY, maxY), std::make_tuple(90, 110, 92, 108));
  EXPECT_EQ(px(90, 100), 14);
  EXPECT_EQ(px(110, 100), 14);
  EXPECT_EQ(px(100, 92), 14);
  EXPECT_EQ(px(100, 108), 14);
  EXPECT_EQ(px(100, 100), 0);
  // Symmetric about both axes.
  for (const auto& [x, y] : pts) EXPECT_EQ(px(200 - x, 200 - y), 14);

  // Clipped point by point at the corner of the screen.
  setScreenMode(13);
  drawCircle(0, 0, 20.0f, 14);
  EXPECT_EQ(px(20, 0), 14);
  EXPECT_EQ(px(0, (20 * 213 + 128) / 256), 14);

  setScreenMode(13);
  // Radius 0 is legal and draws its centre.
  drawCircle(50, 50, 0.0f, 3);
  EXPECT_EQ(setPixels(3), (std::vector<std::pair<int, int>>{{50, 50}}));
}

// The walk of radius 10 worked by hand: (10,0) (10,1) (10,2) (10,3) (9,4)
// (9,5) (8,6), then y = x = 7 ends it. Each point gives (x, squeeze y) and
// (y, squeeze x), mirrored into all four quadrants.
TEST_F(VideoTest, CircleOfRadiusTenHasTheWalksPixels) {
  // The squeeze sends both 2 and 3 to 2, so (10,2) and (10,3) fall on one pixel, and the fourteen
  // points of the walk leave these thirteen.
  const std::pair<int, int> quadrant[] = {{10, 0}, {10, 1}, {10, 2}, {9, 3}, {9, 4}, {8, 5}, {0, 8},
                                          {1, 8},  {2, 8},  {3, 8},  {4, 7}, {5, 7}, {6, 7}};
  std::vector<std::pair<int, int>> expected;
  for (const auto& [dx, dy] : quadrant)
    for (const int sx : {-1, 1})
      for (const int sy : {-1, 1}) expected.emplace_back(100 + sx * dx, 100 + sy * dy);
  std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
  // Mirroring (10,0) and (0,8) gives each of their pixels twice, so 52 entries shrink to 48.
  // unique drops only neighbours, hence the sort before it.
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  drawCircle(100, 100, 10.0f, 14);
  EXPECT_EQ(setPixels(14), expected);
}

// The largest radius with its centre far off the screen: only the arc that
// crosses the screen shows, an almost straight line, one pixel or two per row.
TEST_F(VideoTest, LargestCircleShowsJustItsArc) {
  // The rightmost point is x = 160 on row 100. At the top and bottom rows the true curve has moved
  // left by less than a quarter of a pixel.
  drawCircle(160 - 32767, 100, 32767.0f, 6);
  std::array<int, kScreenHeight> perRow{};
  for (const auto& [x, y] : setPixels(6)) {
    EXPECT_TRUE(x == 159 || x == 160) << x << "," << y;
    ++perRow[static_cast<std::size_t>(y)];
  }
  for (int y = 0; y < kScreenHeight; ++y) EXPECT_GE(perRow[static_cast<std::size_t>(y)], 1) << y;

  setScreenMode(13);
  const Screen blank = fb();
  drawCircle(1e9f, -1e9f, 32767.0f, 6);
  // The centre is the lowest int, from which the radius can't be subtracted in int arithmetic
  // without overflow.
  drawCircle(-2147483647 - 1, 100, 32767.0f, 6);
  EXPECT_EQ(fb(), blank);
}

TEST_F(VideoTest, IllegalDrawingCalls) {
  struct Case {
    const char* what;
    void (*call)();
  };
  const Case bad[] = {
      {"negative radius", [] { drawCircle(10, 10, -0.6f, 1); }},
      {"radius above 32767", [] { drawCircle(10, 10, 32768.0f, 1); }},
      {"palette part above 63", [] { setPaletteColour(1, 64); }},
      {"palette blue above 63", [] { setPaletteColour(1, 64 * 65536); }},
      {"palette index", [] { setPaletteColour(256, 0); }},
      {"text colour", [] { setTextColour(256); }},
      {"text row", [] { setTextCursor(26, 1); }},
      {"text column", [] { setTextCursor(1, 41); }},
  };
  for (const Case& c : bad) EXPECT_EQ(raisedBy(c.call).text, errors::kIllegalFunctionCall) << c.what;
  // The largest legal radius, one below the case refused above.
  EXPECT_EQ(raisedBy([] { drawCircle(10, 10, 32767.0f, 1); }).text, "");

  const Case drawing[] = {
      {"setPixel", [] { setPixel(1, 1, 1); }},
      {"drawLine", [] { drawLine(1, 1, 5, 5, 1); }},
      {"drawBox", [] { drawBox(1, 1, 5, 5, 1); }},
      {"fillBox", [] { fillBox(1, 1, 5, 5, 1); }},
      {"drawCircle", [] { drawCircle(10, 10, 5.0f, 1); }},
      {"putSprite", [] { putSprite(0, 0, SpriteBuffer{}, PutAction::Xor); }},
  };
  // Even the empty sprite must raise the error here, so the mode counts whatever the sprite holds.
  setScreenMode(0);
  for (const Case& c : drawing) EXPECT_EQ(raisedBy(c.call).text, errors::kIllegalFunctionCall) << c.what;
  // A handler that draws while a program passes through a graphics mode on
  // its way back to 13 must not stop the program.
  for (const int mode : {7, 12}) {
    setScreenMode(mode);
    for (const Case& c : drawing) EXPECT_EQ(raisedBy(c.call).text, "") << c.what << " in mode " << mode;
  }
}

// Builds a sprite as putSprite reads it: width in bits, then height, each as two bytes with the
// low one first, then one byte per pixel. A width of 50 is 400 bits, stored as 90h 01h. The caller
// keeps 4 + w * h within the buffer. A loaded of 0 stands for the whole sprite, so an empty one
// can't be asked for this way.
SpriteBuffer makeSprite(int w, int h, std::size_t loaded = 0) {
  SpriteBuffer s;
  s.bytes[0] = static_cast<std::uint8_t>(w * 8);
  s.bytes[1] = static_cast<std::uint8_t>((w * 8) >> 8);
  s.bytes[2] = static_cast<std::uint8_t>(h);
  s.bytes[3] = static_cast<std::uint8_t>(h >> 8);
  // Values run from 1 to 250 and are never 0, so an exclusive or changes each pixel it reaches;
  // neighbours differ, so a copy shifted by one shows.
  for (int i = 0; i < w * h; ++i) s.bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(1 + (i * 7) % 250);
  s.loaded = loaded ? loaded : static_cast<std::size_t>(4 + w * h);
  return s;
}

// What a put must leave: the sprite's pixel (combined by the action) where
// one exists and lies on the screen, the old screen everywhere else.
Screen expectedPut(const Screen& before, int x0, int y0, const SpriteBuffer& s, PutAction action) {
  Screen out = before;
  // Whole pixels only: a width of 20 bits gives 2.
  const int w = (s.bytes[0] | s.bytes[1] << 8) / 8, h = s.bytes[2] | s.bytes[3] << 8;
  // Ends at the header's size or at the last loaded byte, whichever comes first. s.loaded must not
  // exceed the buffer, as it is what bounds the read.
  for (int i = 0; i < w * h && 4 + static_cast<std::size_t>(i) < s.loaded; ++i) {
    const int x = x0 + i % w, y = y0 + i / w;
    // A pixel off the screen is skipped but still uses up its byte, so the rest of the row keeps
    // its place.
    if (x < 0 || x >= 320 || y < 0 || y >= 200) continue;
    auto& p = out[static_cast<std::size_t>(y * 320 + x)];
    const std::uint8_t v = s.bytes[static_cast<std::size_t>(4 + i)];
    p = action == PutAction::Xor ? static_cast<std::uint8_t>(p ^ v) : v;
  }
  return out;
}

TEST_F(VideoTest, SpritesAreClippedAtEveryEdge) {
  const SpriteBuffer sprite = makeSprite(20, 10);
  struct Place {
    int x, y;
  };
  // At (-19,-9) just the sprite's last pixel shows; the last four places lie one step beyond each
  // edge and must change nothing.
  const Place places[] = {{300, 0}, {0, 190}, {-1, 50}, {50, -1}, {-19, -9}, {310, 195},
                          {-5, 195}, {310, -4}, {-20, 0}, {320, 0}, {0, 200}, {0, -10}};
  for (const PutAction action : {PutAction::Overwrite, PutAction::Xor})
    for (const Place& p : places) {
      setScreenMode(13);
      paintBackground();
      // Has to be worked out before the put, because fb() shows the screen as it is now.
      const Screen expected = expectedPut(fb(), p.x, p.y, sprite, action);
      putSprite(p.x, p.y, sprite, action);
      EXPECT_EQ(fb(), expected) << p.x << "," << p.y;
    }
  // At (300, 0) the sprite is whole, its last column on x = 319.
  setScreenMode(13);
  putSprite(300, 0, sprite, PutAction::Overwrite);
  EXPECT_EQ(px(319, 9), sprite.bytes[4 + 9 * 20 + 19]);
}

TEST_F(VideoTest, ExclusiveOrTwiceRestoresTheScreen) {
  paintBackground();
  const Screen before = fb();
  const SpriteBuffer sprite = makeSprite(50, 50);
  putSprite(100.5f, 60, sprite, PutAction::Xor);
  EXPECT_NE(fb(), before);
  putSprite(100.5f, 60, sprite, PutAction::Xor);
  EXPECT_EQ(fb(), before);
}

TEST_F(VideoTest, SpriteDrawsOnlyTheBytesThatExist) {
  struct Case {
    const char* what;
    SpriteBuffer sprite;
  };
  // Thirty pixels exist: the first row of 20 and half of the second.
  SpriteBuffer lying = makeSprite(20, 10, 4 + 30);  // header claims 200 pixels
  SpriteBuffer huge = makeSprite(20, 10);
  huge.bytes[0] = 0xF8, huge.bytes[1] = 0xFF, huge.bytes[2] = 0xFF, huge.bytes[3] = 0xFF;
  huge.loaded = kSpriteBufferSize;
  SpriteBuffer overLoaded = makeSprite(20, 10);
  overLoaded.loaded = 100000;
  SpriteBuffer oddBits = makeSprite(3, 2);
  oddBits.bytes[0] = 20;  // 20 bits: 2 pixels
  const Case cases[] = {{"lying header", lying},
                        {"header beyond the buffer", huge},
                        {"loaded beyond the buffer", overLoaded},
                        {"no header", makeSprite(20, 10, 3)},
                        {"odd bit width", oddBits}};
  for (const Case& c : cases) {
    setScreenMode(13);
    paintBackground();
    SpriteBuffer clamped = c.sprite;
    // Only the model's copy is clamped. putSprite gets the sprite with its false count and has to
    // stop at the buffer's end by itself.
    clamped.loaded = std::min(clamped.loaded, kSpriteBufferSize);
    const Screen expected = expectedPut(fb(), 7, 3, clamped, PutAction::Overwrite);
    putSprite(7, 3, c.sprite, PutAction::Overwrite);
    EXPECT_EQ(fb(), expected) << c.what;
  }
}

TEST_F(VideoTest, PaletteValuesAndColourRegisterSequences) {
  // The number holds blue * 65536 + green * 256 + red, while Rgb6 lists red first.
  setPaletteColour(3, 63 * 65536 + 21 * 256 + 5);
  EXPECT_EQ(screenState().palette[3], (Rgb6{5, 21, 63}));
  // A negative value leaves the entry as it was and raises no error.
  setPaletteColour(3, -1);
  EXPECT_EQ(screenState().palette[3], (Rgb6{5, 21, 63}));

  // Writes take effect after the third component, then the index advances.
  startPaletteWrite(255);
  writePaletteComponent(1);
  writePaletteComponent(2);
  EXPECT_EQ(screenState().palette[255], (Rgb6{0, 0, 0}));
  writePaletteComponent(3);
  for (int v : {4, 5, 6}) writePaletteComponent(v);  // wraps to entry 0
  EXPECT_EQ(screenState().palette[255], (Rgb6{1, 2, 3}));
  EXPECT_EQ(screenState().palette[0], (Rgb6{4, 5, 6}));

  startPaletteRead(14);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(readPaletteComponent());
  // Entry 14 is 63, 63, 21 and entry 15 is all 63: the read index moves on after the third
  // component.
  EXPECT_EQ(read, (std::vector<int>{63, 63, 21, 63, 63, 63}));
}

// Reals far outside the screen saturate into whole pixels and clip like
// any other coordinate.
TEST_F(VideoTest, HugeRealCoordinatesClip) {
  fillBox(-1e9f, -1e9f, 1e9f, 1e9f, 3);
  EXPECT_EQ(setPixels(3).size(), kFramebufferSize);

  setScreenMode(13);
  drawLine(-1e9f, 50, 1e9f, 50, 4);
  drawLine(1e30f, 60, 0, 60, 4);
  EXPECT_EQ(setPixels(4).size(), 320u + 320u);

  setScreenMode(13);
  const Screen blank = fb();
  const SpriteBuffer sprite = makeSprite(20, 10);
  // The larger two saturate at the ends of int, where adding the sprite's width or height to the
  // position could overflow.
  for (const float at : {1e9f, -1e9f, 3e38f, -3e38f}) {
    putSprite(at, 0, sprite, PutAction::Overwrite);
    putSprite(0, at, sprite, PutAction::Xor);
    setPixel(at, at, 9);
    drawBox(at, at, at, at, 9);
  }
  EXPECT_EQ(fb(), blank);
}

// Every row width the copy picks a different way for (bytes, 4, 8, 16 and
// 64 at a time), whole and with the supplied bytes ending inside a row,
// both actions, on the screen and clipped at the left and right.
TEST_F(VideoTest, SpritesOfEveryRowWidthMatchThePixelWalk) {
  for (int w = 1; w <= 70; ++w) {
    // The height comes to 12 for all these widths: even 70 gives 2600 / 70 / 2 = 18 before the
    // limit.
    const int h = std::min(2600 / w / 2, 12);
    // The shorter count supplies six whole rows and one pixel of the seventh.
    for (const std::size_t loaded : {static_cast<std::size_t>(4 + w * h), static_cast<std::size_t>(4 + w * h / 2 + 1)})
      for (const PutAction action : {PutAction::Overwrite, PutAction::Xor})
        for (const int x : {5, -3, 320 - w / 2}) {
          const SpriteBuffer sprite = makeSprite(w, h, loaded);
          setScreenMode(13);
          paintBackground();
          const Screen expected = expectedPut(fb(), x, 7, sprite, action);
          putSprite(x, 7, sprite, action);
          ASSERT_EQ(fb(), expected) << "width " << w << " loaded " << loaded << " x " << x;
        }
  }
}

}  // namespace
}  // namespace pc::test

// The inline rounding against the library's: nearest, halves to even,
// saturated at the ends of int, NaN as 0. Table of the edges, then a walk
// through the bit patterns of every sign and exponent.
TEST(RoundHalfEven, AgreesWithNearbyint) {
  auto reference = [](float v) -> int {
    if (std::isnan(v)) return 0;
    const float r = std::nearbyint(v);
    // The limits are tested before the cast, since casting a float outside int's range is
    // undefined. 2147483648 is used because a float can't hold 2147483647.
    if (r >= 2147483648.0f) return 2147483647;
    if (r <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(r);
  };
  // 0.49999997 is the float just below a half, which adding 0.5 and cutting off would turn into 1.
  // 8388607.5 is the largest float with a fraction.
  for (float v : {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, 8388607.5f, -8388607.5f,
                  8388608.0f, 16777217.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, 3e38f, -3e38f,
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
    EXPECT_EQ(pc::roundHalfEven(v), reference(v)) << v;
  for (int k = -70000; k <= 70000; ++k) {  // every half and its neighbours on and near the screen
    const float h = static_cast<float>(k) + 0.5f;
    for (float v : {h, std::nextafter(h, -1e9f), std::nextafter(h, 1e9f)}) ASSERT_EQ(pc::roundHalfEven(v), reference(v)) << v;
  }
  // The counter has 64 bits because a 32-bit one would wrap before it reached the limit. Steps of
  // 9973 test about 430,000 patterns, several hundred for each sign and exponent, infinities' and
  // NaN's exponent included.
  for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 9973) {
    float v = 0.0f;
    const auto b = static_cast<std::uint32_t>(bits);
    // Copying the bytes reads the pattern as a float without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&v, &b, sizeof v);
    ASSERT_EQ(pc::roundHalfEven(v), reference(v)) << v;
  }
}

