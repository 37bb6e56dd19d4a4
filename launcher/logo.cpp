/*
 * Draws the logo by walking a fixed table of pen moves: a stroke creeps forward in tiny steps and
 * plots a pixel on each pass, and a jump moves the pen without plotting. One pen is carried
 * through the whole table, so a move starts where the last one stopped and the order of entries
 * matters. Esc is polled on each pass of a stroke and ends the whole drawing.
 */
#include "launcher/logo.h"

#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace launcher {
namespace {

using K = LogoMove::Kind;

constexpr LogoMove stroke(float dx, float dy, Along along, float end) {
  return {K::Stroke, dx, dy, along, end};
}
constexpr LogoMove jumpBy(float dx, float dy) { return {K::JumpBy, dx, dy}; }
constexpr LogoMove jumpTo(float x, float y) { return {K::JumpTo, x, y}; }

// Boxes: x 20-70, 90-140, 149-199, 219-269, y 50-100; the pen starts at the
// bottom left of the first box.
constexpr std::array<LogoMove, kLogoMoveCount> kMoves = {{
    // N
    stroke(0.0f, -0.001f, Along::Y, 50.0f),
    stroke(0.001f, 0.001f, Along::Y, 100.0f),
    stroke(0.0f, -0.001f, Along::Y, 50.0f),
    // O: from the top left, clockwise
    jumpBy(20.0f, 0.0f),
    stroke(0.001f, 0.0f, Along::X, 140.0f),
    stroke(0.0f, 0.001f, Along::Y, 100.0f),
    stroke(-0.001f, 0.0f, Along::X, 90.0f),
    stroke(0.0f, -0.001f, Along::Y, 50.0f),
    // V: two half-slope diagonals
    jumpTo(149.0f, 50.0f),
    stroke(0.0005f, 0.001f, Along::Y, 100.0f),
    stroke(0.0005f, -0.001f, Along::Y, 50.0f),
    // A: squared, with its bar across the middle
    jumpTo(219.0f, 100.0f),
    stroke(0.0f, -0.001f, Along::Y, 50.0f),
    stroke(0.001f, 0.0f, Along::X, 269.0f),
    stroke(0.0f, 0.001f, Along::Y, 100.0f),
    jumpTo(219.0f, 75.0f),
    stroke(0.001f, 0.0f, Along::X, 269.0f),
    // the underline
    jumpTo(20.0f, 110.0f),
    stroke(0.005f, 0.0f, Along::X, 269.0f),
}};

bool reached(const Pen& pen, const LogoMove& s) {
  const float at = s.along == Along::X ? pen.x : pen.y;
  const float step = s.along == Along::X ? s.x : s.y;
  // The sign of the step gives the direction: going up from y 100 to 50 the step is negative, so
  // the stroke ends at 50 or below. Equality alone would not do, because rounded sums can miss the
  // end. The axis named by along must have a step other than 0, or the pen never gets there.
  return step > 0.0f ? at >= s.end : at <= s.end;
}

}  // namespace

const std::array<LogoMove, kLogoMoveCount>& logoMoves() { return kMoves; }

std::optional<long> drawStroke(Pen& pen, const LogoMove& s) {
  const bool diagonal = s.x != 0.0f && s.y != 0.0f;
  long passes = 0;
  for (;;) {
    // Esc is tested before the end, so it also wins on the pass where the stroke is complete. An
    // empty result means Esc, while 0 means that the pen already stood at the end.
    if (pc::readScanCode() == 1) return std::nullopt;
    if (reached(pen, s)) return passes;
    // Each sum is stored as a float, so the pen carries its rounding.
    if (s.x != 0.0f) pen.x = pen.x + s.x;
    if (s.y != 0.0f) pen.y = pen.y + s.y;
    pc::setPixel(pen.x, pen.y, kLogoColour);
    pc::statement(diagonal ? 3 : 2);
    ++passes;
  }
}

void jumpPen(Pen& pen, const LogoMove& j) {
  // A relative jump keeps the pen's rounding error and an absolute one drops it. After the N the
  // pen is near (70, 50), and 20 more columns bring it to the O's left edge at 90.
  if (j.kind == K::JumpBy) {
    pen.x = pen.x + j.x;
    pen.y = pen.y + j.y;
  } else {
    pen.x = j.x;
    pen.y = j.y;
  }
  pc::statement(2);
}

LogoResult drawLogo(Pen& pen) {
  LogoResult result;
  for (const LogoMove& m : kMoves) {
    if (m.kind != K::Stroke) {
      jumpPen(pen, m);
      continue;
    }
    const std::optional<long> passes = drawStroke(pen, m);
    if (!passes) {
      // The passes of the interrupted stroke are not in the total, as drawStroke returns no count
      // for it.
      result.escaped = true;
      return result;
    }
    result.passes += *passes;
  }
  return result;
}

}  // namespace launcher
