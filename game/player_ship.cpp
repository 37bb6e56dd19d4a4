#include "game/play_state.h"
#include "game/stages.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

void moveShip() {
  PlayState& s = state;
  // The step is worked out anew in each test: F3 can change it between them.
  const auto step = [] { return state.shipSpeed * state.speedFactor; };
  const float mx = static_cast<float>(s.mouseX);
  const float my = static_cast<float>(s.mouseY);
  pc::statement(1);
  pc::statement(1);
  if (mx >= s.shipX) s.shipX = s.shipX + step();
  pc::statement(1);
  if (mx <= s.shipX) s.shipX = s.shipX - step();
  pc::statement(1);
  if (my >= s.shipY) s.shipY = s.shipY + step();
  pc::statement(1);
  if (my <= s.shipY) s.shipY = s.shipY - step();
  // Only the bottom and right edges hold the ship; the pointer never goes below 0.
  pc::statement(1);
  if (s.shipY >= 170.0f - s.shipHeight - 1.0f) s.shipY = 170.0f - s.shipHeight - 1.0f;
  pc::statement(1);
  if (s.shipX >= 270.0f - s.shipWidth - 1.0f) s.shipX = 270.0f - s.shipWidth - 1.0f;
}

void drawShip() {
  const PlayState& s = state;
  pc::fillBox(s.shipX - 1.0f, s.shipY - 1.0f, s.shipX + s.shipWidth, s.shipY + s.shipHeight, 0);
  pc::putSprite(s.shipX, s.shipY, s.shipSprite, pc::PutAction::Xor);
}

}  // namespace game
