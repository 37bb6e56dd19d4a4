/*
 * Turns the page's controller state into PC input once per refresh. All pads are merged into one
 * direction and one state per button, so any pad can drive the PC. Buttons go through set(), which
 * passes on changes only; movement goes into a fractional position whose rounded value is sent as
 * the pointer.
 */
#include "web/host/web_gamepad.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/host/input.h"
#include "platform/host/sdl_keymap.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"
#include "web/host/web_page.h"

namespace web {
namespace {

// The page's pads as numbers: per pad its left stick (x, y, -1..1) and the
// standard mapping's buttons that count here.
enum Field { kStickX, kStickY, kSouth, kBack, kStart, kUp, kDown, kLeft, kRight, kFields };
constexpr int kMaxPads = 4;

}  // namespace

PageGamepads::PageGamepads(int speed, int deadZonePercent)
    : pixelsPerRefresh_(static_cast<double>(speed) / pc::kRefreshRate), deadZone_(deadZonePercent / 100.0) {}

void PageGamepads::set(Output output, bool down) {
  // A button held over many refreshes yields one press and one release.
  if (held_[output] == down) return;
  held_[output] = down;
  if (output == kLeftButton) {
    pc::hostPointerButton(0, down);
    return;
  }
  std::optional<pc::PcKey> key = pc::pcKeyOfScancode(output == kEsc ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_Q);
  if (key) pc::hostKey(key->makeCode, key->extended, down);
}

void PageGamepads::refresh() {
  double state[kMaxPads * kFields] = {};
  const int pads = std::min(pageGamepads(state, kMaxPads), kMaxPads);
  double dx = 0.0, dy = 0.0;
  bool south = false, back = false, start = false;
  for (int p = 0; p < pads; ++p) {
    const double* pad = state + p * kFields;
    double x = pad[kStickX];
    double y = pad[kStickY];
    // A round dead zone; beyond it the speed grows evenly to full.
    const double length = std::hypot(x, y);
    // With a dead zone of 0.2, a stick at (0.6, 0) gives (0.6 - 0.2) / 0.8 = 0.5 of full speed. A
    // centred stick takes the 0.0 branch, so length is never a zero divisor.
    const double scale = length <= deadZone_ ? 0.0 : std::min(1.0, (length - deadZone_) / (1.0 - deadZone_)) / length;
    dx += x * scale + pad[kRight] - pad[kLeft];
    dy += y * scale + pad[kDown] - pad[kUp];
    south = south || pad[kSouth] != 0.0;
    back = back || pad[kBack] != 0.0;
    start = start || pad[kStart] != 0.0;
  }
  set(kLeftButton, south);
  set(kEsc, start);
  set(kQ, back);
  if (dx == 0.0 && dy == 0.0) return;
  int px = 0, py = 0;
  pc::pointerPosition(px, py);
  // Something else moved the pointer, so go on from there. Otherwise x_ and y_ keep their
  // fractions, and steps under half a pixel still add up.
  if (px != lastX_ || py != lastY_) {
    x_ = px;
    y_ = py;
  }
  // Stick, d-pad and several pads together stay within full speed on each axis.
  x_ = std::clamp(x_ + std::clamp(dx, -1.0, 1.0) * pixelsPerRefresh_, 0.0, pc::kScreenWidth - 1.0);
  y_ = std::clamp(y_ + std::clamp(dy, -1.0, 1.0) * pixelsPerRefresh_, 0.0, pc::kScreenHeight - 1.0);
  lastX_ = static_cast<int>(std::lround(x_));
  lastY_ = static_cast<int>(std::lround(y_));
  if (lastX_ != px || lastY_ != py) pc::hostPointerPosition(lastX_, lastY_);
}

}  // namespace web
