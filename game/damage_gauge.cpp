#include <array>

#include "game/play_state.h"
#include "game/stages.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

constexpr int kBands = 10;
constexpr float kFirstBound = 18.6f;
constexpr float kBandHeight = 16.6f;
constexpr float kDestroyed = 168.0f;

// Each bound is the previous one plus 16.6, rounded to single each time:
// the tenth comes out just above 168.
std::array<float, kBands + 1> makeBounds() {
  std::array<float, kBands + 1> bounds{};
  bounds[1] = kFirstBound;
  for (int band = 2; band <= kBands; ++band) bounds[band] = bounds[band - 1] + kBandHeight;
  return bounds;
}

const std::array<float, kBands + 1> kBounds = makeBounds();

}  // namespace

float gaugeBandBound(int band) { return kBounds[band]; }

void redrawDamageGauge() {
  PlayState& s = state;
  pc::drawLine(271, 1, 271, 168, 0);
  float top = 2.0f;
  for (int band = 1; band <= kBands; ++band) {
    pc::statement(1);
    if (s.damage <= kBounds[band]) pc::fillBox(272, top, 298, kBounds[band], 123 - band);
    top = kBounds[band];
  }
  // Everything above the damage level goes black, also below the gauge.
  pc::fillBox(272, 1, 298, s.damage, 0);
  s.gaugeDirty = 0.0f;
  pc::statement(2);
  if (s.damage >= kDestroyed) runGameOver();
}

}  // namespace game
