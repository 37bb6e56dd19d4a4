/*
 * Draws the launcher's logo and its typed line on a mode 13 screen and checks them through the
 * framebuffer. Single strokes are checked for pass count and end point, then the whole logo for
 * where it may and must leave pixels, and last the text cell by cell. A Pen is handed in by the
 * test and moved by the drawing code, so its final position is part of the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "launcher/intro.h"
#include "launcher/logo.h"
#include "launcher_fixture.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"

namespace {

using launcher::LogoMove;
using launcher::Pen;

class LogoTest : public launcher_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    pc::setScreenMode(13);
  }
  static std::uint8_t pixel(int x, int y) {
    return pc::screenState().framebuffer[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
  }
};

struct StrokeCase {
  const char* what;
  int move;  // index into the logo's moves
  Pen start;
  long passes;
  Pen end;
};

// Pass counts follow the float sums, so they miss the ideal by a few dozen.
TEST_F(LogoTest, StrokesTakeTheirPassCountsAndEndWhereTheyShould) {
  // A 50-pixel stroke at 0.001 a pass takes 50 / 0.001 = 50000 passes; the underline covers 249
  // pixels at 0.005, which gives 249 / 0.005 = 49800. The start points are set by hand because
  // each stroke runs here without the moves that lead up to it.
  const StrokeCase cases[] = {
      {"N left, up 50", 0, {20.0f, 100.0f}, 50000, {20.0f, 50.0f}},
      {"N diagonal", 1, {20.0f, 50.0f}, 50000, {70.0f, 100.0f}},
      {"O top, right 50", 4, {90.0f, 50.0f}, 50000, {140.0f, 50.0f}},
      {"O bottom, left 50", 6, {140.0f, 100.0f}, 50000, {90.0f, 100.0f}},
      {"V half-slope diagonal", 9, {149.0f, 50.0f}, 50000, {174.0f, 100.0f}},
      {"underline", 18, {20.0f, 110.0f}, 49800, {269.0f, 110.0f}},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LogoMove& move = launcher::logoMoves()[static_cast<std::size_t>(c.move)];
    ASSERT_EQ(move.kind, LogoMove::Kind::Stroke);
    Pen pen = c.start;
    const std::optional<long> passes = launcher::drawStroke(pen, move);
    ASSERT_TRUE(passes.has_value());
    // A tolerance of 0.2 percent allows 100 passes either way on 50000.
    EXPECT_NEAR(static_cast<double>(*passes), static_cast<double>(c.passes), static_cast<double>(c.passes) * 0.002);
    EXPECT_NEAR(pen.x, c.end.x, 0.5f);
    EXPECT_NEAR(pen.y, c.end.y, 0.5f);
  }
}

TEST_F(LogoTest, WholeLogoPlotsOnlyInsideItsBoxesAndAlongTheUnderline) {
  Pen pen;
  const launcher::LogoResult result = launcher::drawLogo(pen);
  EXPECT_FALSE(result.escaped);
  // Thirteen 50-pixel strokes and the 249-pixel underline at 0.005.
  EXPECT_NEAR(static_cast<double>(result.passes), 699800.0, 699800.0 * 0.005);

  // Left edges of the N, O, V and A. Each box includes both its edges, so the N covers columns 20
  // to 70.
  const int boxLeft[] = {20, 90, 149, 219};
  auto inBox = [&](int x, int y) {
    if (y < 50 || y > 100) return false;
    for (int left : boxLeft)
      if (x >= left && x <= left + 50) return true;
    return false;
  };
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      const std::uint8_t c = pixel(x, y);
      if (c == 0) continue;
      ASSERT_EQ(c, launcher::kLogoColour) << x << "," << y;
      ASSERT_TRUE(inBox(x, y) || (y == 110 && x >= 20 && x <= 269)) << x << "," << y;
    }
  }
  // The scan above only forbids stray pixels; this one demands that the underline has no gaps.
  for (int x = 20; x <= 269; ++x) EXPECT_EQ(pixel(x, 110), 1) << "underline at x " << x;

  // A few points that tell the letters apart.
  struct Point {
    const char* what;
    int x, y;
    bool set;
  };
  // Halfway down, an arm of the V has moved 12.5 of its 25 columns: 149 + 12.5 = 161.5 on the left
  // and 199 - 12.5 = 186.5 on the right, hence columns 161 and 187.
  const Point points[] = {
      {"N left", 20, 75, true},         {"N diagonal", 45, 75, true},   {"N right", 70, 75, true},
      {"N open top", 45, 50, false},    {"O top", 115, 50, true},       {"O bottom", 115, 100, true},
      {"O hollow", 115, 75, false},     {"V left arm", 161, 75, true},  {"V point", 174, 100, true},
      {"V right arm", 187, 75, true},   {"V open top", 174, 50, false}, {"A top", 244, 50, true},
      {"A bar", 244, 75, true},         {"A open foot", 244, 100, false},
  };
  for (const Point& p : points) EXPECT_EQ(pixel(p.x, p.y) != 0, p.set) << p.what;
}

TEST_F(LogoTest, EscHeldFromTheStartEndsTheLogoAtItsFirstPass) {
  // Esc goes down and is never released, so it is already held when the drawing begins.
  pc::keyEvent(1, false, true);
  Pen pen;
  const launcher::LogoResult result = launcher::drawLogo(pen);
  EXPECT_TRUE(result.escaped);
  EXPECT_EQ(result.passes, 0);
  // The pen has been placed at the foot of the N, the start of the first stroke, but nothing has
  // been plotted.
  EXPECT_EQ(pen.x, 20.0f);
  EXPECT_EQ(pen.y, 100.0f);
  for (std::uint8_t c : pc::screenState().framebuffer) ASSERT_EQ(c, 0);
}

TEST_F(LogoTest, TypingFillsTheCellsOfProudlyPresentsInBlue) {
  launcher::typeProudlyPresents();
  // Rows and columns count from 1 and a cell is 8 by 8 pixels: row 16, column 12 covers x 88 to 95
  // and y 120 to 127.
  auto cell = [](int row, int column) {
    std::string bytes;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) bytes += static_cast<char>(pixel(8 * (column - 1) + x, 8 * (row - 1) + y));
    return bytes;
  };
  // 41 entries let the 1-based column serve as the index; entry 0 stays unused.
  std::string typed[41];
  // The typed row is copied now because the reference letters drawn later clear the screen.
  for (int column = 1; column <= 40; ++column) typed[column] = cell(launcher::kTypingRow, column);
  // Nothing outside row 16.
  for (int row = 1; row <= 25; ++row) {
    if (row == launcher::kTypingRow) continue;
    for (int column = 1; column <= 40; ++column) ASSERT_EQ(cell(row, column), std::string(64, '\0')) << row;
  }

  std::string expected[41];
  for (auto& e : expected) e = std::string(64, '\0');
  // Each reference letter is printed alone in the top left cell in colour 1, so the comparison
  // covers both shape and colour without a font table in the test.
  for (const launcher::TypedLetter& t : launcher::kTypedLetters) {
    pc::clearScreen();
    pc::setTextColour(1);
    pc::setTextCursor(1, 1);
    pc::printText(std::string(1, t.letter), false);
    expected[t.column] = cell(1, 1);
  }
  for (int column = 1; column <= 40; ++column) EXPECT_EQ(typed[column], expected[column]) << "column " << column;
  EXPECT_EQ(typed[19], std::string(64, '\0'));
  // If printing drew nothing, typed and expected cells would be equally blank and would match;
  // this check rules that out.
  EXPECT_NE(typed[12], std::string(64, '\0'));
}

}  // namespace
