#pragma once
// The OPL3's registers by name, as the FM driver programs them and the chip
// decodes them. A register number above FFh is in the second bank (the
// ports at base + 2 and + 3).
#include <cstdint>

namespace pc::sound {

// Whole-chip registers.
inline constexpr int kOplWaveformEnable = 0x001;  // bit 5: waveforms other than the sine
inline constexpr int kOplTimer1 = 0x002;          // its preset; it counts up every 80 us
inline constexpr int kOplTimer2 = 0x003;          // the same every 320 us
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
inline constexpr std::uint8_t kOplResetFlags = 0x80;  // timer control: clears both flags, nothing else taken
inline constexpr std::uint8_t kOplMaskTimer1 = 0x40;
inline constexpr std::uint8_t kOplMaskTimer2 = 0x20;
inline constexpr std::uint8_t kOplStartTimer1 = 0x01;
inline constexpr std::uint8_t kOplStartTimer2 = 0x02;
inline constexpr std::uint8_t kOplRhythmOn = 0x20;  // the rhythm register's section switch
inline constexpr std::uint8_t kOplDrums = 0x1F;     // and its five drums' key bits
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

// The status register, read at either register select port.
inline constexpr std::uint8_t kOplStatusIrq = 0x80;
inline constexpr std::uint8_t kOplStatusTimer1 = 0x40;
inline constexpr std::uint8_t kOplStatusTimer2 = 0x20;

}  // namespace pc::sound
