#pragma once
// The PC's sound card: its mixer chip and the resident driver stand-ins, as
// the rest of the PC and the tests reach them.
#include <cstdint>
#include <optional>
#include <string>

namespace pc::sound {

// Power-on levels of the mixer (0-31).
inline constexpr int kPowerOnMaster = 29;
inline constexpr int kPowerOnVoice = 24;
inline constexpr int kPowerOnFm = 31;

float levelGain(int level5);  // a 5-bit mixer level as an amplitude factor
void applyMixerGains();       // after a level or the PC's volume changed
void resetMixerChip();        // power-on levels, ports attached at 220h

// The first driver plays on FluidSynth with General MIDI, the second on
// the card's OPL3 with the FM bank.
enum class DriverSound { generalMidi, opl3 };

struct ResidentDrivers {
  int midiVector = 0;  // 0 when not loaded
  int simVector = 0;
  std::uint16_t midiSegment = 0;
  std::uint16_t simSegment = 0;
};

// What the loader programs do, without the program around them. Loading
// fails (nullopt, the reason in `problem`) when the drivers are resident
// already, the first driver finds no soundfont, the second no instrument
// bank, or there is no memory for them.
std::optional<ResidentDrivers> loadResidentDrivers(DriverSound sound, std::string* problem = nullptr);
bool unloadResidentDrivers();  // false when none were loaded
std::optional<ResidentDrivers> residentDrivers();

}  // namespace pc::sound

namespace pc {
// Power on: no driver resident; the audio, the mixer chip and the FM chip as at boot.
void resetSoundCard();
}  // namespace pc
