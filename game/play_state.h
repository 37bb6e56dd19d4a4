#pragma once
// Every variable of a running `menu`, in one place. Slots are numbered 1-4
// and stars 1-20; element 0 of those arrays is never used.
#include <array>
#include <cstdint>
#include <string>

#include "platform/screen/video.h"

namespace game {

constexpr int kSlots = 4;
constexpr int kStars = 20;

// Enemies are drawn, can be shot, can fire and explode only while their x
// is at most this.
constexpr float kVisibleX = 260.0f;

using SlotReals = std::array<float, kSlots + 1>;
using SlotTexts = std::array<std::string, kSlots + 1>;
using StarReals = std::array<float, kStars + 1>;

struct PlayState {
  // Options, read once at start-up.
  std::string starsOption;
  std::string musicOption;
  std::string shipFile;
  std::string difficultyWord;

  // Sprites, loaded once at start-up.
  pc::SpriteBuffer shipSprite;
  pc::SpriteBuffer enemySprite;
  pc::SpriteBuffer panelSprite;

  // Ship type values (launch screen).
  float shipWidth = 0;
  float shipHeight = 0;
  float shipDamageFactor = 0;
  float gunOffsetX = 0;
  float gunOffsetY = 0;
  float shotColour = 0;
  float shotSpeed = 0;
  float shotLength = 0;
  float shotTail = 0;
  float shipSpeed = 0;

  // Difficulty values (game set-up).
  float hitDamage = 0;
  float enemyShotSpeed = 0;

  // Player ship.
  float shipX = 0;
  float shipY = 0;

  // Player shot.
  float fireCounter = 0;
  float shotFlying = 0;
  float shotX = 0;
  float shotY = 0;

  // Enemy slots.
  SlotReals enemyX{};
  SlotReals enemyY{};
  SlotTexts enemyState{};
  SlotReals blastRadius{};

  // Enemy shots.
  SlotReals enemyShotActive{};
  SlotReals enemyShotX{};
  SlotReals enemyShotY{};

  // Starfield.
  StarReals starX{};
  StarReals starY{};

  // Score, damage and pacing.
  float kills = 0;
  float damage = 0;
  float gaugeDirty = 0;
  float speedFactor = 0;
  float enemyShotBoost = 0;
  float frameDelay = 0;
  float delayCounter = 0;
  float fpsDisplayOn = 0;
  float frameCount = 0;
  float fpsShown = 0;
  std::string lastClockText;

  // Input snapshot of the current frame.
  std::string keyText;
  std::int16_t mouseX = 0;
  std::int16_t mouseY = 0;
  std::int16_t leftButton = 0;
  std::int16_t rightButton = 0;
};

// The one play state of the running program.
extern PlayState state;

}  // namespace game
