#pragma once
// The PC's sound card: its mixer chip and the resident driver stand-ins, as
// the rest of the PC and the tests reach them.
#include <cstdint>
#include <optional>

namespace pc::sound {

// Power-on levels of the mixer (0-31).
inline constexpr int kPowerOnMaster = 29;
inline constexpr int kPowerOnVoice = 24;
inline constexpr int kPowerOnFm = 31;

float levelGain(int level5);  // a 5-bit mixer level as an amplitude factor
void applyMixerGains();       // after a level or the PC's volume changed
void resetMixerChip();        // power-on levels, ports attached at 220h

enum class DriverSound { generalMidi, opl3 };

struct ResidentDrivers {
  int midiVector = 0;  // 0 when not loaded
  int simVector = 0;
  std::uint16_t midiSegment = 0;
  std::uint16_t simSegment = 0;
};

// What the loader programs do, without the program around them. Loading
// fails (nullopt) when the drivers are resident already, no soundfont is
// found or there is no memory for them.
std::optional<ResidentDrivers> loadResidentDrivers(DriverSound sound);
bool unloadResidentDrivers();  // false when none were loaded
std::optional<ResidentDrivers> residentDrivers();

}  // namespace pc::sound
