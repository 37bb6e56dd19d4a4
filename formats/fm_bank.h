#pragma once
// The FM driver's instrument bank: the chip's register values of each patch,
// as the bank file FMBANK.DAT holds them. `fmbank` (tools/) writes the file
// from its text source; the driver reads it when it is loaded.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace formats {

inline constexpr const char* kFmBankFile = "FMBANK.DAT";

// One operator's registers 20h, 40h, 60h, 80h and E0h.
struct FmOperator {
  std::uint8_t character = 0;  // 20h: tremolo, vibrato, sustained, key scaling of rates, multiple
  std::uint8_t level = 0;      // 40h: key scaling of level, attenuation (0 loudest - 63)
  std::uint8_t attackDecay = 0;
  std::uint8_t sustainRelease = 0;
  std::uint8_t wave = 0;
  bool operator==(const FmOperator&) const = default;
};

struct FmPatch {
  bool fourOp = false;
  std::int8_t transpose = 0;  // melodic: semitones added to the note
  std::uint8_t note = 0;      // drum: the note it always sounds at
  // C0h of the voice's channel (feedback, connection) and, with four
  // operators, of its partner channel (connection only).
  std::array<std::uint8_t, 2> connection{};
  // Two operators: modulator, carrier. Four: 1 and 2 on the first channel,
  // 3 and 4 on its partner.
  std::array<FmOperator, 4> op{};
  bool operator==(const FmPatch&) const = default;
};

struct FmBank {
  std::array<std::optional<FmPatch>, 128> program;  // General MIDI programs 0-127
  std::array<std::optional<FmPatch>, 16> family;    // the eight-program families, for programs without their own
  std::array<std::optional<FmPatch>, 128> drum;     // channel 10, by note
  bool operator==(const FmBank&) const = default;
};

// The patch a program plays with: its own, else its family's (never null in
// a bank that decodes).
const FmPatch* melodicPatch(const FmBank& bank, int program);

std::vector<std::uint8_t> encodeFmBank(const FmBank& bank);
// nullopt, with the reason in `problem`, for a file that is not a whole bank
// or lacks one of the sixteen family patches.
std::optional<FmBank> decodeFmBank(const std::uint8_t* data, std::size_t size, std::string& problem);

}  // namespace formats
