#pragma once
// The PC's own settings: command-line options and environment variables of
// the PC, never read by the programs themselves.
#include <optional>
#include <string>

namespace pc {

struct Settings {
  double speed = 1.0;                    // scales the cost model (2 = twice as fast)
  bool turbo = false;                    // never sleep (tests)
  std::optional<double> startTimeOfDay;  // seconds since midnight; wall clock when unset
  int scale = 0;                         // window scale, 0 = fit the desktop
  bool fullscreen = false;
  bool headless = false;
  std::string script;                    // headless input script
  std::string wavPath;                   // headless: write the audio here
  std::string tracePath;                 // menu: one JSON line of play state per frame
  std::string screenshotDir = ".";
  std::string soundfont;                 // General MIDI soundfont; empty = search
  std::string altSoundfont;              // the second driver's soundfont; empty = search
  float volume = 1.0f;                   // output volume 0-1
  bool audio = true;                     // false: no audio output at all
  std::optional<std::string> blaster;    // BLASTER of the PC's DOS environment
};

const Settings& settings();
Settings& mutableSettings();

}  // namespace pc
