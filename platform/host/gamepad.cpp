/*
 * Turns controller events and stick positions into the PC's pointer, button and key input along
 * two paths. Button events pass from handle through press, which merges the pads, to send. Sticks
 * and d-pads are not followed by events but polled in refresh, once for each refresh of the PC.
 * Both paths share pads_, which is keyed by SDL's instance id and owns the opened controllers, so
 * with no pads refresh moves nothing.
 */
#include "platform/host/gamepad.h"

#include <algorithm>
#include <cmath>

#include "platform/host/input.h"
#include "platform/host/sdl_keymap.h"
#include "platform/input/pointer.h"
#include "platform/notes.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// SDL's axes run from -32768 to 32767, so the lowest value would give slightly less than -1; the
// clamp keeps both directions equal.
double axisValue(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  return std::clamp(SDL_GameControllerGetAxis(controller, axis) / 32767.0, -1.0, 1.0);
}

}  // namespace

Gamepads::Gamepads(int speed, int deadZonePercent)
    : pixelsPerRefresh_(static_cast<double>(speed) / kRefreshRate), deadZone_(deadZonePercent / 100.0) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    hostNote(std::string("no gamepads (") + SDL_GetError() + ")");
    return;
  }
  active_ = true;
  // Pads already plugged in come as "added" events, as later ones do.
}

Gamepads::~Gamepads() {
  // Controllers are closed while the subsystem is still up; it is quit only if its start
  // succeeded.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  if (active_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::handle(const SDL_Event& event) {
  if (!active_) return false;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      add(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      remove(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto found = pads_.find(event.cbutton.which);
      if (found == pads_.end()) return true;
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          press(found->second, kLeftButton, down);
          break;
        case SDL_CONTROLLER_BUTTON_START:
          press(found->second, kEsc, down);
          break;
        case SDL_CONTROLLER_BUTTON_BACK:
          press(found->second, kQ, down);
          break;
        default:
          break;
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;  // the sticks are read at each refresh
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Only the notes are cleared, nothing is sent. The button's later release then finds held
        // already false and press ignores it.
        for (auto& [id, pad] : pads_) std::fill(std::begin(pad.held), std::end(pad.held), false);
      }
      return false;
    default:
      return false;
  }
}

void Gamepads::add(int deviceIndex) {
  // An "added" event carries a device index, while removal and button events carry the instance
  // id, so the index is translated before the lookup.
  if (pads_.count(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) {
    hostNote(std::string("cannot use the gamepad (") + SDL_GetError() + ")");
    return;
  }
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // The opened controller's own id decides; closing here gives back the extra open of a pad
  // already in the map.
  if (pads_.count(id)) {
    SDL_GameControllerClose(controller);
    return;
  }
  pads_[id].controller = controller;
}

// The releases run before the erase because press compares anyHolds over pads_, where this pad
// must still count.
void Gamepads::remove(SDL_JoystickID id) {
  auto found = pads_.find(id);
  if (found == pads_.end()) return;
  // What it held comes up, unless another pad holds it too.
  for (int output = 0; output < kOutputs; ++output) press(found->second, static_cast<Output>(output), false);
  SDL_GameControllerClose(found->second.controller);
  pads_.erase(found);
}

bool Gamepads::anyHolds(Output output) const {
  return std::any_of(pads_.begin(), pads_.end(), [&](const auto& entry) { return entry.second.held[output]; });
}

// Sends only when the pads' combined state changes. With A held on two pads, the first press sends
// down, the second press and the first release send nothing, and the last release sends up.
void Gamepads::press(Pad& pad, Output output, bool down) {
  if (pad.held[output] == down) return;
  const bool before = anyHolds(output);
  pad.held[output] = down;
  if (anyHolds(output) != before) send(output, down);
}

void Gamepads::send(Output output, bool down) {
  switch (output) {
    case kLeftButton:
      hostPointerButton(0, down);
      break;
    case kEsc:
    case kQ: {
      std::optional<PcKey> key = pcKeyOfScancode(output == kEsc ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_Q);
      // No character: the PC gives the key's own, with its Shift and Caps Lock.
      if (key) hostKey(key->makeCode, key->extended, down);
      break;
    }
    case kOutputs:
      break;
  }
}

void Gamepads::refresh() {
  double dx = 0.0, dy = 0.0;
  for (const auto& [id, pad] : pads_) {
    double x = axisValue(pad.controller, SDL_CONTROLLER_AXIS_LEFTX);
    double y = axisValue(pad.controller, SDL_CONTROLLER_AXIS_LEFTY);
    // A round dead zone; beyond it the speed grows evenly to full.
    const double length = std::hypot(x, y);
    // With a dead zone of 0.2, a stick at 0.6 gets (0.4 / 0.8) / 0.6, which makes its length 0.5.
    // A centred stick takes the 0.0 branch, so there is no division by zero.
    const double scale = length <= deadZone_ ? 0.0 : std::min(1.0, (length - deadZone_) / (1.0 - deadZone_)) / length;
    x *= scale;
    y *= scale;
    SDL_GameController* controller = pad.controller;  // clang 14 captures no structured binding
    auto button = [controller](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(controller, b) ? 1.0 : 0.0;
    };
    x += button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    y += button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) - button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    dx += x;
    dy += y;
  }
  if (dx == 0.0 && dy == 0.0) return;
  int px = 0, py = 0;
  pointerPosition(px, py);
  // The fraction survives while the pointer is where it was last put: at 0.3 pixels a refresh,
  // 10.4 becomes 10.7 and rounds to 11.
  if (px != lastX_ || py != lastY_) {
    x_ = px;
    y_ = py;
  }
  // Clamping the sum keeps several pads, or a stick with its d-pad, at full speed per axis.
  x_ = std::clamp(x_ + std::clamp(dx, -1.0, 1.0) * pixelsPerRefresh_, 0.0, kScreenWidth - 1.0);
  y_ = std::clamp(y_ + std::clamp(dy, -1.0, 1.0) * pixelsPerRefresh_, 0.0, kScreenHeight - 1.0);
  lastX_ = static_cast<int>(std::lround(x_));
  lastY_ = static_cast<int>(std::lround(y_));
  if (lastX_ != px || lastY_ != py) hostPointerPosition(lastX_, lastY_);
}

}  // namespace pc
