#pragma once
// The stages of `menu` and the steps they are made of. Each stage passes
// control forward and never returns; the steps are plain procedures over the
// play state, so they can also be run one at a time.
#include <array>

namespace game {

// ---- Start-up ----
[[noreturn]] void startUp();
void findSoundSettings();   // music table, drivers, card settings, defaults
void readOptions();         // the four option texts
void setStartingValues();   // speed factor, enemy slots, damage
void loadSprites();
void prepareScreen();       // mode 13, break-key traps, text colour 2
void typeGetReady();
void waitGetReady();
void wipeGetReady();

struct LetterCell {
  char letter;
  int column;
};
// The cells of GET READY on text row 10, in typing order.
extern const std::array<LetterCell, 8> kGetReadyCells;
constexpr int kGetReadyRow = 10;

// ---- Launch screen ----
[[noreturn]] void runLaunchScreen();
void setShipType();          // the ten values from the ship file's row
void showLaunchScreen();     // start position, picture, music
void runLaunchAnimation();   // rise and slide; returns on Esc or at the end

// ---- Game set-up and status panel ----
[[noreturn]] void setUpGame();
void prepareGame();            // the game screen, difficulty, ship, F1-F4; no frame yet
void setDifficulty();
void armFunctionKeys();        // F1-F4 traps, on for the rest of the run
void frameStart();
void onSlowerKey();
void onFasterKey();
void onSpeedFactorKey();
void onFpsKey();

// ---- Frame body, in frame order ----
void frameBody();
void resetDelayCounter();      // 6
void printKills();             // 7
void takeKey();                // 8: Q leaves for game over
void drawPanelBorders();       // 9
void runStarfieldOption();     // 10
void readMouse();              // 11
void moveEnemies();            // 12
void reseedFromClock();        // 13, 26
void reenterEnemies();         // 14
void trackShip();              // 15
void earlyEnemyFire();         // 16
void moveEnemyShots();         // 17
void moveShip();               // 18
void firePlayerShot();         // 19
void shotHitsEnemies();        // 20
void enemyCollisions();        // 21
void drawPlayerShot();         // 22
void drawShip();               // 23
void drawEnemies();            // 24
void growExplosions();         // 25
void finishExplosions();       // 27
void ramEnemiesFirst();        // 28
void enemyShotsHitShip();      // 29
void lateEnemyFire();          // 30
void ramEnemiesSecond();       // 31
void redrawGaugeIfDirty();     // 32

// ---- Starfield ----
void starfieldStep();

// ---- Damage gauge ----
// Redraws the gauge; at damage 168 or more it goes on to game over.
void redrawDamageGauge();
// The bottom bound of band 1-10, as the redraw computes it.
float gaugeBandBound(int band);

// ---- Game over ----
[[noreturn]] void runGameOver();
void scatterDots();
void fadePalette();
void showGameOverPicture();
void waitAnyKey();

// ---- Trace ----
// Opens the trace file at a program start (when the PC's settings ask for one).
void openTrace();
// One line of play state for the frame that is starting.
void traceFrame();

}  // namespace game
