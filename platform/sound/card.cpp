// The sound card at 220h: its mixer chip (a CT1745 that also answers the
// CT1345's registers) behind the index and data ports; the levels set the
// audio bus's gains.
#include <array>
#include <cmath>

#include "platform/sound/audio.h"
#include "platform/ports.h"
#include "platform/settings.h"
#include "platform/sound/card.h"
#include "platform/sound/card_ports.h"
#include "platform/sound/fm_chip.h"

namespace pc::sound {
namespace {

constexpr std::uint16_t kIndexPort = kCardBase + 4;
constexpr std::uint16_t kDataPort = kCardBase + 5;

enum : std::uint8_t {
  kReset = 0x00,
  kOldVoice = 0x04,
  kOldMaster = 0x22,
  kOldFm = 0x26,
  kMasterLeft = 0x30,
  kVoiceLeft = 0x32,
  kFmLeft = 0x34,
  kTrebleLeft = 0x44,
  kBassLeft = 0x46,
};

struct Chip {
  std::array<std::uint8_t, 256> reg{};
  std::uint8_t index = 0;
};

Chip& chip() {
  static Chip c;
  return c;
}

void powerOnLevels() {
  Chip& c = chip();
  c.reg.fill(0);
  // Loud enough to hear clearly, with room left above.
  c.reg[kMasterLeft] = c.reg[kMasterLeft + 1] = kPowerOnMaster << 3;
  c.reg[kVoiceLeft] = c.reg[kVoiceLeft + 1] = kPowerOnVoice << 3;
  c.reg[kFmLeft] = c.reg[kFmLeft + 1] = kPowerOnFm << 3;
  c.reg[kTrebleLeft] = c.reg[kTrebleLeft + 1] = 0x80;
  c.reg[kBassLeft] = c.reg[kBassLeft + 1] = 0x80;
}

int level(std::uint8_t reg) { return chip().reg[reg] >> 3; }

// Which 5-bit pair a register of the older chip stands for.
std::uint8_t newPairOf(std::uint8_t oldReg) {
  return oldReg == kOldVoice ? kVoiceLeft : oldReg == kOldMaster ? kMasterLeft : kFmLeft;
}

bool isOldLevel(std::uint8_t reg) { return reg == kOldVoice || reg == kOldMaster || reg == kOldFm; }

std::uint8_t readRegister(std::uint8_t r) {
  const Chip& c = chip();
  if (!isOldLevel(r)) return c.reg[r];
  // Three bits per side: left in 5-7, right in 1-3; bits 0 and 4 as written.
  const std::uint8_t pair = newPairOf(r);
  const int left = level(pair) >> 2;
  const int right = level(static_cast<std::uint8_t>(pair + 1)) >> 2;
  return static_cast<std::uint8_t>((left << 5) | (right << 1) | (c.reg[r] & 0x11));
}

void writeRegister(std::uint8_t r, std::uint8_t v) {
  Chip& c = chip();
  if (r == kReset) {
    powerOnLevels();
    return;
  }
  c.reg[r] = v;
  if (isOldLevel(r)) {
    // A 3-bit field spread over the 5-bit scale: 0 -> 0, 7 -> 31.
    auto widen = [](int f) { return static_cast<std::uint8_t>(((f << 2) | (f >> 1)) << 3); };
    const std::uint8_t pair = newPairOf(r);
    c.reg[pair] = widen((v >> 5) & 7);
    c.reg[pair + 1] = widen((v >> 1) & 7);
  }
}

}  // namespace

float levelGain(int level5) {
  if (level5 <= 0) return 0.0f;
  // 2 dB a step below the top, as the chip's attenuators.
  return std::pow(10.0f, static_cast<float>(level5 - 31) * 2.0f / 20.0f);
}

void applyMixerGains() {
  const float volume = settings().volume;
  setOutputGain(levelGain(level(kMasterLeft)) * volume, levelGain(level(kMasterLeft + 1)) * volume);
  setChannelGain(AudioChannel::fm, levelGain(level(kFmLeft)), levelGain(level(kFmLeft + 1)));
  setChannelGain(AudioChannel::voice, levelGain(level(kVoiceLeft)), levelGain(level(kVoiceLeft + 1)));
}

void resetMixerChip() {
  powerOnLevels();
  chip().index = 0;
  detachPorts(kIndexPort, kDataPort);
  attachPorts(
      kIndexPort, kDataPort,
      [](std::uint16_t port) -> std::uint8_t {
        return port == kIndexPort ? chip().index : readRegister(chip().index);
      },
      [](std::uint16_t port, std::uint8_t value) {
        if (port == kIndexPort) {
          chip().index = value;
        } else {
          writeRegister(chip().index, value);
          applyMixerGains();
        }
      });
  applyMixerGains();
}

}  // namespace pc::sound

namespace pc {
void resetSoundCard() {
  sound::unloadResidentDrivers();
  resetAudio();
  sound::resetMixerChip();
  sound::resetFmChip();
}
}  // namespace pc
