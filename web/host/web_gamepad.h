#pragma once
// The page's game controllers (the Gamepad API's standard mapping) with
// the window's map (platform/host/gamepad.h): the left stick and the d-pad
// move the pointer, the south button is the left mouse button, Start is
// Esc and Back is Q, all through host/input.h.
#include <array>
#include <vector>

namespace web {

class PageGamepads {
 public:
  PageGamepads(int speed, int deadZonePercent);
  // One refresh: the pads' state from the page, into the PC.
  void refresh();

 private:
  enum Output { kLeftButton, kEsc, kQ, kOutputs };
  void set(Output output, bool down);

  double pixelsPerRefresh_;
  double deadZone_;
  std::array<bool, kOutputs> held_{};
  double x_ = 0, y_ = 0;
  int lastX_ = -1, lastY_ = -1;
};

}  // namespace web
