#pragma once
// Game controllers through SDL's game controller API, as the PC's mouse and
// two of its keys: the left stick and the d-pad move the pointer, the south
// button is the left mouse button, Start is Esc and Back is Q. The PC still
// has only a mouse and a keyboard: everything goes in through host/input.h,
// so a recording records it as pointer, button and key lines.
#include <SDL2/SDL.h>

#include <map>

namespace pc {

class Gamepads {
 public:
  // speed: pointer pixels a second at full deflection; deadZone: the percent
  // of full deflection that moves nothing. Opens SDL's game controller
  // subsystem; without it (a message says why) there are no gamepads.
  Gamepads(int speed, int deadZonePercent);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes the controller events (plugging, unplugging, buttons); true when
  // the event was one. A lost focus forgets what the pads held (the window
  // releases the PC's keys and buttons itself) and is not taken.
  bool handle(const SDL_Event& event);
  // One refresh of the PC: the pointer moves by the sticks' deflection.
  void refresh();

  int count() const { return static_cast<int>(pads_.size()); }

 private:
  enum Output { kLeftButton, kEsc, kQ, kOutputs };
  struct Pad {
    SDL_GameController* controller = nullptr;
    bool held[kOutputs] = {};
  };

  void add(int deviceIndex);
  void remove(SDL_JoystickID id);
  void press(Pad& pad, Output output, bool down);
  void send(Output output, bool down);
  bool anyHolds(Output output) const;

  bool active_ = false;
  double pixelsPerRefresh_;
  double deadZone_;
  std::map<SDL_JoystickID, Pad> pads_;
  // Where the sticks have put the pointer, to the fraction of a pixel; taken
  // up again from the PC's pointer when something else moved it.
  double x_ = 0.0, y_ = 0.0;
  int lastX_ = -1, lastY_ = -1;
};

}  // namespace pc
