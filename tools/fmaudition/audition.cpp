/*
 * Plays every program and a range of drums of an FM bank one after another and measures how loud
 * each comes out. planAudition builds the MIDI file together with a list of slots, renderAudition
 * plays that file on the emulated machine and captures the samples, and measure evaluates one slot
 * of them. Slot times are milliseconds from the start of the file, so they hold only for samples
 * rendered from the same plan.
 */
#include "tools/fmaudition/audition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "formats/midi_file.h"
#include "platform/board/machine.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/sound/fm_driver.h"
#include "platform/vtime.h"

namespace fmaudition {
namespace {

// Times in milliseconds: the file runs at one tick a millisecond.
constexpr int kNoteOn = 350, kNoteGap = 150;  // a melodic note, then its release
// A drum is released after 150 ms, and the other 850 ms of its slot let the sound die away before
// the next one.
constexpr int kDrumOn = 150, kDrumSlot = 1000;
constexpr int kFirstDrum = 27, kLastDrum = 87;
constexpr int kTail = 1000;

struct Timed {
  int at;
  std::vector<std::uint8_t> bytes;
};

// A format 0 file of the events, 480 ticks to a quarter of 480,000 us.
std::vector<std::uint8_t> midiFile(std::vector<Timed> events) {
  // The sort must be stable: a program change and its first note share one time, and the change
  // has to stay ahead. The end of the track below also relies on the last event being the latest.
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  std::vector<formats::MidiTrackWriter> track(1);
  track[0].tempo(0, 480000);
  for (const Timed& e : events) track[0].channel(static_cast<std::uint32_t>(e.at), e.bytes);
  track[0].endOfTrack(static_cast<std::uint32_t>(events.empty() ? 0 : events.back().at));
  return formats::writeMidiFile(0, 480, track);
}

class Capture : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    data.insert(data.end(), samples, samples + 2 * frames);
  }
  std::vector<std::int16_t> data;
};

// Full scale, 32768, is 0 dB and 16384 is about -6 dB. Silence gets -999 because the logarithm of
// zero has no finite value.
double decibels(double value) { return value > 0 ? 20.0 * std::log10(value / 32768.0) : -999.0; }

}  // namespace

Plan planAudition(const formats::FmBank& bank, const formats::FmBankNames& names, const std::vector<int>& notes) {
  std::vector<Timed> events;
  Plan plan;
  int at = 0;
  const int slot = static_cast<int>(notes.size()) * (kNoteOn + kNoteGap);
  for (int p = 0; p < 128; ++p) {
    // A program absent from the bank is listed under its family, eight programs to each: p = 40
    // falls in family 5. Drums use group 16, just past the last family.
    const std::string name = bank.program[p] ? names.program[p] : "(family) " + names.family[p / 8];
    plan.slots.push_back({at, slot, p / 8, "program " + std::to_string(p + 1) + " " + name});
    events.push_back({at, {0xC0, static_cast<std::uint8_t>(p)}});
    for (int note : notes) {
      events.push_back({at, {0x90, static_cast<std::uint8_t>(note), 100}});
      events.push_back({at + kNoteOn, {0x80, static_cast<std::uint8_t>(note), 0}});
      at += kNoteOn + kNoteGap;
    }
  }
  for (int d = kFirstDrum; d <= kLastDrum; ++d) {
    plan.slots.push_back(
        {at, kDrumSlot, 16, "drum " + std::to_string(d) + " " + (bank.drum[d] ? names.drum[d] : "(none)")});
    // Status 0x99 is a note-on for MIDI channel 10, the percussion channel of General MIDI, where
    // the note number selects the drum.
    events.push_back({at, {0x99, static_cast<std::uint8_t>(d), 100}});
    events.push_back({at + kDrumOn, {0x89, static_cast<std::uint8_t>(d), 0}});
    at += kDrumSlot;
  }
  // All notes off, placed a second after the last slot. As the latest event it also sets the end
  // of the track.
  events.push_back({at + kTail, {0xB0, 123, 0}});
  plan.midi = midiFile(std::move(events));
  return plan;
}

std::vector<std::int16_t> renderAudition(const formats::FmBank& bank, const std::vector<std::uint8_t>& midi) {
  pc::Settings settings;
  settings.headless = true;
  settings.turbo = true;
  pc::powerOn(settings);
  pc::resetSoundCard();
  Capture capture;
  pc::setAudioSink(&capture);
  pc::sound::FmDriver driver;
  driver.open(bank);
  // If load fails, play is not tried and the loop is skipped, but the shutdown below still runs
  // before the exception is thrown.
  const bool playing = driver.load(midi) && driver.play();
  while (playing && driver.playing()) {
    pc::charge(1000000000 / 70);
    pc::advanceAudio(pc::virtualNow());
  }
  driver.close();
  // The sink points at a local object, so it must be detached before this function returns.
  pc::setAudioSink(nullptr);
  pc::powerOff();
  if (!playing) throw std::runtime_error("the driver refused the audition");
  // The move is explicit because a member of a local object would otherwise be copied.
  return std::move(capture.data);
}

Level measure(const std::vector<std::int16_t>& samples, const Slot& slot) {
  const std::size_t frames = samples.size() / 2;
  // Clamping to the captured frames makes a slot beyond the end empty, which then measures as -999
  // dB with nothing clipped.
  const std::size_t from = std::min(frames, static_cast<std::size_t>(slot.start) * pc::kAudioRate / 1000);
  const std::size_t to = std::min(frames, static_cast<std::size_t>(slot.start + slot.length) * pc::kAudioRate / 1000);
  double peak = 0, sum = 0;
  Level level;
  for (std::size_t f = from; f < to; ++f) {
    // Peak and RMS use the first sample of each stereo pair; the clipping count below covers both,
    // so one frame can add two.
    const double v = samples[2 * f];
    peak = std::max(peak, std::abs(v));
    sum += v * v;
    for (int side = 0; side < 2; ++side) {
      const std::int16_t s = samples[2 * f + side];
      level.clipped += s == 32767 || s == -32768;
    }
  }
  level.peak = decibels(peak);
  level.rms = decibels(to > from ? std::sqrt(sum / double(to - from)) : 0.0);
  return level;
}

}  // namespace fmaudition
