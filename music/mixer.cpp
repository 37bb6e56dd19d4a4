// The card's mixer chip: register access, the retrace delay, and the levels
// on one 0-31 scale over the three chips' register layouts.
#include <algorithm>

#include "music/music.h"
#include "platform/ports.h"
#include "platform/vtime.h"

namespace music {

std::int16_t getBit(const std::int16_t& value, std::int16_t bit) {
  if (bit < 0 || bit > 15) return 0;
  // Unsigned, so that shifting a negative value right brings in zeros. Bit 8 of 0x0140 is then bit
  // 0 of the high byte 0x01, which gives 1. A bit outside 0-15 reads as 0.
  const auto word = static_cast<std::uint16_t>(value);
  const auto byte = static_cast<std::uint8_t>(bit / 8 == 0 ? word & 0xFF : word >> 8);
  return (byte & (1 << (bit % 8))) != 0 ? 1 : 0;
}

void setBit(std::int16_t& value, std::int16_t bit, std::int16_t on) {
  if (bit < 0 || bit > 15) return;
  auto word = static_cast<std::uint16_t>(value);
  const auto mask = static_cast<std::uint16_t>(1u << bit);
  // Any value of on other than 0 sets the bit. Setting bit 15 of 0 makes the signed result -32768;
  // a bit outside 0-15 changes nothing.
  word = static_cast<std::uint16_t>(on != 0 ? word | mask : word & ~mask);
  value = static_cast<std::int16_t>(word);
}

void toggleBit(std::int16_t& value, std::int16_t bit) { setBit(value, bit, getBit(value, bit) == 0 ? 1 : 0); }

std::int16_t readMixer(std::int16_t reg) {
  const auto base = static_cast<std::uint16_t>(basePort);
  // The chip is reached through a pair of ports: the register number goes to base + 4, then its
  // data passes through base + 5. For base 0x220 these are 0x224 and 0x225, and the select must
  // come first.
  pc::portOut(static_cast<std::uint16_t>(base + 4), static_cast<std::uint8_t>(reg & 0xFF));
  return pc::portIn(static_cast<std::uint16_t>(base + 5));
}

void writeMixer(std::int16_t reg, std::int16_t value) {
  const auto base = static_cast<std::uint16_t>(basePort);
  pc::portOut(static_cast<std::uint16_t>(base + 4), static_cast<std::uint8_t>(reg & 0xFF));
  pc::portOut(static_cast<std::uint16_t>(base + 5), static_cast<std::uint8_t>(value & 0xFF));
}

void waitRetrace(std::int16_t count) {
  constexpr std::uint16_t kInputStatus = 0x3DA;
  constexpr std::uint8_t kRetrace = 8;
  // Each round first sits out a retrace already under way and then waits for the next to begin, so
  // one retrace is never counted twice. A count of 0 or less returns at once.
  for (std::int16_t i = 0; i < count; ++i) {
    while ((pc::portIn(kInputStatus) & kRetrace) != 0) pc::statement(1);
    while ((pc::portIn(kInputStatus) & kRetrace) == 0) pc::statement(1);
  }
}

namespace {

// The three chips must stay consecutive, because knownChip tests them as a range.
enum : std::int16_t { kNoMixer = 0, kCt1335 = 1, kCt1345 = 2, kCt1745 = 3 };

// Moves a field bit by bit, each bit held in mixerBits on its way.
std::int16_t takeField(std::int16_t reg, std::int16_t low, std::int16_t width) {
  // For reg 0xB0, low 3 and width 5 the result is 22. The first width entries of the shared
  // mixerBits are overwritten on the way.
  std::int16_t field = 0;
  for (std::int16_t k = 0; k < width; ++k) {
    mixerBits[static_cast<std::size_t>(k)] = getBit(reg, static_cast<std::int16_t>(low + k));
    setBit(field, k, mixerBits[static_cast<std::size_t>(k)]);
  }
  return field;
}

void putField(std::int16_t& reg, std::int16_t low, std::int16_t width, std::int16_t field) {
  // Bits outside the field stay as they are, which is why callers read the register first. Putting
  // 5 into the three bits from bit 5 of 0x0F gives 0xAF.
  for (std::int16_t k = 0; k < width; ++k) {
    mixerBits[static_cast<std::size_t>(k)] = getBit(field, k);
    setBit(reg, static_cast<std::int16_t>(low + k), mixerBits[static_cast<std::size_t>(k)]);
  }
}

// Multiplying alone would end at 28, so the top step is lifted to 31 and full volume reads back as
// full. The next two do the same for 2-bit and 4-bit fields.
std::int16_t scaled3(std::int16_t f) { return f == 7 ? 31 : static_cast<std::int16_t>(f * 4); }
std::int16_t scaled2(std::int16_t f) { return f == 3 ? 31 : static_cast<std::int16_t>(f * 8); }
std::int16_t scaled4(std::int16_t f) { return f == 15 ? 31 : static_cast<std::int16_t>(f * 2); }
// Levels above 31 are capped at 7. Division rounds towards zero, so -3 gives 0 but -4 gives -1.
std::int16_t field3(std::int16_t level) { return std::min<std::int16_t>(static_cast<std::int16_t>(level / 4), 7); }
bool inRange(std::int16_t level) { return level >= 0 && level <= 31; }

// With an unknown chip both outputs keep what the caller had in them.
void readLevel(std::int16_t r, std::int16_t& left, std::int16_t& right) {
  if (mixerType == kCt1335) {
    left = scaled3(takeField(readMixer(r), 1, 3));
    right = left;
  } else if (mixerType == kCt1345) {
    // Both channels share one byte, so it is read once: 0xEA holds 7 on the left, which becomes
    // 31, and 5 on the right, which becomes 20.
    const std::int16_t v = readMixer(r);
    left = scaled3(takeField(v, 5, 3));
    right = scaled3(takeField(v, 1, 3));
  } else if (mixerType == kCt1745) {
    // The five bits already span 0-31 and need no scaling; the right channel sits in the next
    // register.
    left = takeField(readMixer(r), 3, 5);
    right = takeField(readMixer(static_cast<std::int16_t>(r + 1)), 3, 5);
  }
}

void writeLevel(std::int16_t left, std::int16_t right, std::int16_t r) {
  if (mixerType == kCt1335) {
    // This chip has one level for both sides, taken from left; right is ignored.
    if (!inRange(left)) return;
    std::int16_t v = readMixer(r);
    putField(v, 1, 3, field3(left));
    writeMixer(r, v);
  } else if (mixerType == kCt1345) {
    std::int16_t v = readMixer(r);
    const std::int16_t qL = field3(left);
    const std::int16_t qR = field3(right);
    // A negative quotient leaves that channel alone, while levels above 31 have already been
    // capped by field3.
    if (qR >= 0) putField(v, 1, 3, qR);
    if (qL >= 0) putField(v, 5, 3, qL);
    writeMixer(r, v);
  } else if (mixerType == kCt1745) {
    std::int16_t vl = readMixer(r);
    std::int16_t vr = readMixer(static_cast<std::int16_t>(r + 1));
    // A channel out of range keeps its old bits, and its register is written back unchanged.
    if (inRange(right)) putField(vr, 3, 5, right);
    if (inRange(left)) putField(vl, 3, 5, left);
    writeMixer(r, vl);
    writeMixer(static_cast<std::int16_t>(r + 1), vr);
  }
}

struct Registers {
  std::int16_t ct1335;
  std::int16_t ct1345;
  std::int16_t ct1745;
};
constexpr Registers kMaster{0x02, 0x22, 0x30};
constexpr Registers kFm{0x06, 0x26, 0x34};
constexpr Registers kVoice{0x0A, 0x04, 0x32};

std::int16_t registerFor(const Registers& r) {
  // Any type but the first two gets the CT1745 register, so callers must have checked knownChip
  // before.
  return mixerType == kCt1335 ? r.ct1335 : mixerType == kCt1345 ? r.ct1345 : r.ct1745;
}

bool haveMixer() {
  if (mixerType != kNoMixer) return true;
  soundError = 6;
  return false;
}

bool knownChip() { return mixerType >= kCt1335 && mixerType <= kCt1745; }

void getVolume(const Registers& r, std::int16_t& left, std::int16_t& right) {
  // Without a mixer soundError becomes 6; with an unknown chip number neither the levels nor
  // soundError change.
  if (!haveMixer() || !knownChip()) return;
  readLevel(registerFor(r), left, right);
  soundError = 0;
}

void setVolume(const Registers& r, std::int16_t left, std::int16_t right) {
  if (!haveMixer() || !knownChip()) return;
  writeLevel(left, right, registerFor(r));
  // Reports that the chip was reached; a level that writeLevel passed over does not show here.
  soundError = 0;
}

// Bass and treble exist on the CT1745 alone.
bool toneControls() {
  if (!haveMixer()) return false;
  if (mixerType == kCt1335 || mixerType == kCt1345) {
    // The two older chips get their own error, 8, apart from the 6 for no mixer at all.
    soundError = 8;
    return false;
  }
  return mixerType == kCt1745;
}

void getTone(std::int16_t r, std::int16_t& left, std::int16_t& right) {
  if (!toneControls()) return;
  left = scaled4(takeField(readMixer(r), 4, 4));
  right = scaled4(takeField(readMixer(static_cast<std::int16_t>(r + 1)), 4, 4));
  soundError = 0;
}

void setTone(std::int16_t r, std::int16_t left, std::int16_t right) {
  if (!toneControls()) return;
  // No range check: a negative level stores the low bits of its quotient.
  const auto qL = std::min<std::int16_t>(static_cast<std::int16_t>(left / 2), 15);
  const auto qR = std::min<std::int16_t>(static_cast<std::int16_t>(right / 2), 15);
  // The low four bits of each register are not part of the tone level, so they are read here and
  // written back as they were.
  std::int16_t vl = readMixer(r);
  std::int16_t vr = readMixer(static_cast<std::int16_t>(r + 1));
  // The mask keeps the value within four bits: level 20 is stored as 10 and reads back as 20,
  // while -2 gives -1 and is stored as 15.
  putField(vl, 4, 4, static_cast<std::int16_t>(qL & 0x0F));
  putField(vr, 4, 4, static_cast<std::int16_t>(qR & 0x0F));
  writeMixer(r, vl);
  writeMixer(static_cast<std::int16_t>(r + 1), vr);
  soundError = 0;
}

}  // namespace

void getMasterVolume(std::int16_t& left, std::int16_t& right) { getVolume(kMaster, left, right); }
void setMasterVolume(std::int16_t left, std::int16_t right) { setVolume(kMaster, left, right); }
void getFmVolume(std::int16_t& left, std::int16_t& right) { getVolume(kFm, left, right); }
void setFmVolume(std::int16_t left, std::int16_t right) { setVolume(kFm, left, right); }

void getVoiceVolume(std::int16_t& left, std::int16_t& right) {
  if (!haveMixer()) return;
  if (mixerType == kCt1335) {
    // The voice level has only two bits on this chip, so getVolume with its three-bit field would
    // not fit. Unlike getVolume, success here leaves soundError as it was.
    left = scaled2(takeField(readMixer(0x0A), 1, 2));
    right = left;
  } else if (knownChip()) {
    readLevel(registerFor(kVoice), left, right);
  }
}

void setVoiceVolume(std::int16_t left, std::int16_t right) {
  if (!haveMixer()) return;
  if (mixerType == kCt1335) {
    if (!inRange(left)) return;
    std::int16_t v = readMixer(0x0A);
    // Eight levels share each step: 20 is stored as 2 and reads back as 16.
    putField(v, 1, 2, std::min<std::int16_t>(static_cast<std::int16_t>(left / 8), 3));
    writeMixer(0x0A, v);
  } else if (knownChip()) {
    writeLevel(left, right, registerFor(kVoice));
  }
}

// Bass uses 0x46 and 0x47 and treble 0x44 and 0x45, since the tone helpers take the right channel
// from the register after the one given.
void getBass(std::int16_t& left, std::int16_t& right) { getTone(0x46, left, right); }
void setBass(std::int16_t left, std::int16_t right) { setTone(0x46, left, right); }
void getTreble(std::int16_t& left, std::int16_t& right) { getTone(0x44, left, right); }
void setTreble(std::int16_t left, std::int16_t right) { setTone(0x44, left, right); }

}  // namespace music
