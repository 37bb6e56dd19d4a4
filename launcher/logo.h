#pragma once
// The intro's logo: the word NOVA in straight strokes, then an underline,
// grown pass by pass by a pen of two single-precision reals.
#include <array>
#include <optional>

namespace launcher {

struct Pen {
  float x = 20.0f;
  float y = 100.0f;
};

// The coordinate that ends a stroke (for a diagonal, the vertical one).
enum class Along { X, Y };

struct LogoMove {
  enum class Kind { Stroke, JumpBy, JumpTo };
  Kind kind;
  float x;  // Stroke: step per pass; JumpBy: offset; JumpTo: point
  float y;
  Along along = Along::Y;
  float end = 0.0f;  // Stroke: the value the pen must reach or pass
};

inline constexpr int kLogoColour = 1;
inline constexpr int kLogoMoveCount = 19;
const std::array<LogoMove, kLogoMoveCount>& logoMoves();

// Runs one stroke from where the pen stands. Returns the passes it plotted,
// or nullopt when Esc was down at a pass.
std::optional<long> drawStroke(Pen& pen, const LogoMove& stroke);
// Moves the pen for a jump without drawing.
void jumpPen(Pen& pen, const LogoMove& jump);

struct LogoResult {
  bool escaped = false;
  long passes = 0;  // plots made
};
// The whole logo: every move in order, stopping at the first Esc.
LogoResult drawLogo(Pen& pen);

}  // namespace launcher
