#pragma once
// The card's FM synthesizer chip, an OPL3: register select and data ports of
// both register sets at base + 0..3 (220h-223h) and at 388h-38Bh, of the
// first set alone at base + 8/9 (228h/229h), as on a 16-bit card of this
// family; the status port with its two timers on virtual time, and its
// samples on the audio bus through the mixer's FM input. The chip itself is
// Nuked's OPL3 core from AdPlug.
#include <cstdint>
#include <limits>

#include "platform/sound/card_ports.h"

namespace pc::sound {

inline constexpr std::uint16_t kFmPorts = kCardBase;
inline constexpr std::uint16_t kFmFirstSetPorts = kCardBase + 8;
inline constexpr std::uint16_t kFmCompatPorts = 0x388;
inline constexpr std::int64_t kNoFmWork = std::numeric_limits<std::int64_t>::max();

// Something that programs the chip on the audio timeline, sample by sample,
// as a driver's timer interrupt did (the FM driver's sequencer).
class FmClient {
 public:
  virtual ~FmClient() = default;
  // The first frame after `frame` at which it has work, or kNoFmWork.
  virtual std::int64_t nextWork(std::int64_t frame) = 0;
  // Its work due at `frame` or earlier; it writes the chip through the bus.
  virtual void work(std::int64_t frame) = 0;
};

// Power on: OPL2 mode, silent, timers stopped, ports attached. The chip
// joins the audio bus when a program first keys a note on or its client
// starts a tune (its output is all zeros until then), so a PC whose
// programs never play it renders nothing for it.
void resetFmChip();
void setFmClient(FmClient* client);  // nullptr: none
// Runs the chip from now on, before any key: its client has work to do on
// the audio timeline (a tune starts).
void runFmChip();

// Every voice has just been cut (a stop, a pause, all sound off): if the
// chip is silent within kFmDischargeSamples, the output's coupling charge
// fades with the last voice, so the output ends at zero without a step.
void dischargeFmCoupling();

// Output frames the resampler ever fell short by (0 unless its latency
// below is too small).
std::uint64_t fmResamplerShortFrames();

// The chip's 16-bit samples on the bus's scale (1.0 is full scale): one
// voice at full level peaks near 0.5 of it. General MIDI files of other
// games are then about as loud on FM as on the first driver (median RMS).
inline constexpr float kFmOutputGain = 4.0f;

// The chip's own rate (14.318 MHz / 288), its stream resampled to the bus's
// with this constant delay in output frames.
inline constexpr int kFmChipRate = 49716;
inline constexpr int kFmLatencyFrames = 232;
// The coupling capacitor's corner, and how long every envelope stays at its
// floor (in chip samples, 50 ms) before the output is silent.
inline constexpr double kFmCouplingHz = 3.5;
inline constexpr std::int64_t kFmQuietSamples = kFmChipRate / 20;
// How long the fastest release takes every envelope to its floor: 2.3 ms
// measured, 2.6 ms with a margin.
inline constexpr std::int64_t kFmDischargeSamples = 128;

}  // namespace pc::sound
