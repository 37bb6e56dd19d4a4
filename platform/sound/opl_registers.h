#pragma once
// The OPL3's registers as the FM driver programs them. A register number
// above FFh is in the second bank (the ports at base + 2 and + 3).
#include <cstdint>

namespace pc::sound {

// Whole-chip registers.
inline constexpr int kOplWaveformEnable = 0x001;  // bit 5: waveforms other than the sine
inline constexpr int kOplTimer1 = 0x002;
inline constexpr int kOplTimer2 = 0x003;
inline constexpr int kOplTimerControl = 0x004;
inline constexpr int kOplNoteSelect = 0x008;      // and composite sine mode
inline constexpr int kOplRhythm = 0x0BD;          // depths and the rhythm section
inline constexpr int kOplFourOp = 0x104;          // bits 0-5: channel pairs joined
inline constexpr int kOplMode = 0x105;            // bit 0: OPL3
inline constexpr int kOplSecondBank = 0x100;

// Operator registers, plus the operator's offset.
inline constexpr int kOplCharacter = 0x20;       // tremolo, vibrato, sustain, key scaling, multiple
inline constexpr int kOplLevel = 0x40;           // key scale level (bits 6-7), attenuation (0-5)
inline constexpr int kOplAttackDecay = 0x60;
inline constexpr int kOplSustainRelease = 0x80;  // release in bits 0-3
inline constexpr int kOplWaveform = 0xE0;

// Channel registers, plus the channel within its bank.
inline constexpr int kOplFrequency = 0xA0;  // F-number, low eight bits
inline constexpr int kOplKeyOn = 0xB0;      // key on (bit 5), block (2-4), F-number high bits (0-1)
inline constexpr int kOplConnection = 0xC0;  // outputs (bits 4-7), feedback (1-3), connection (0)

// Bits and fields of those registers.
inline constexpr std::uint8_t kOplAllWaveforms = 0x20;
inline constexpr std::uint8_t kOplOpl3Mode = 0x01;
inline constexpr std::uint8_t kOplKeyOnBit = 0x20;
inline constexpr std::uint8_t kOplOutputA = 0x10;  // left
inline constexpr std::uint8_t kOplOutputB = 0x20;  // right
inline constexpr std::uint8_t kOplAttenuation = 0x3F;  // the level's attenuation field
inline constexpr std::uint8_t kOplKeyScale = 0xC0;     // the level's key scale field
inline constexpr std::uint8_t kOplFastestRelease = 0x0F;
inline constexpr int kOplMaxAttenuation = 63;  // in steps of 0.75 dB
inline constexpr int kOplMaxFNumber = 1023;    // ten bits
inline constexpr int kOplMaxBlock = 7;

inline constexpr double kOplSampleRate = 49716.0;  // 14.318 MHz / 288

}  // namespace pc::sound
