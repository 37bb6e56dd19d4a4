#pragma once
// What a resident MIDI driver plays its tunes on: the synthesizer of the
// first driver or the FM driver of the second. The drivers hold one and
// know nothing of which.
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/midi_file.h"
#include "platform/sound/audio.h"

namespace pc::sound {

// A tune as both players sequence it: its events (tempo changes taken out)
// at audio frames from its start, by the file's tempo map.
struct TimedMidiEvent {
  std::int64_t frame;  // from the tune's start
  std::uint8_t status, data1, data2;
};
struct MidiTimeline {
  std::vector<TimedMidiEvent> events;
  std::int64_t length = 0;  // frames to its last event
};
inline std::optional<MidiTimeline> readMidiTimeline(const std::vector<std::uint8_t>& midi) {
  const std::optional<formats::MidiTune> tune = formats::readMidiFile(midi.data(), midi.size());
  if (!tune) return std::nullopt;
  const formats::MidiTempoMap tempo(*tune);
  auto frameOf = [&](std::uint64_t tick) {
    return static_cast<std::int64_t>(tempo.micros(tick) * kAudioRate / 1000000);
  };
  MidiTimeline timeline;
  for (const formats::MidiEvent& e : tune->events)
    if (!e.isTempo()) timeline.events.push_back({frameOf(e.tick), e.status, e.data1, e.data2});
  timeline.length = frameOf(tune->lastTick);
  return timeline;
}

class MidiPlayer {
 public:
  virtual ~MidiPlayer() = default;

  // Its sound on the audio bus from now on, or no longer: how it renders
  // (the synthesizer as a source of the mixer's FM input, the FM driver's
  // sequencer inside the chip's samples).
  virtual void attachOutput() = 0;
  virtual void detachOutput() = 0;

  // Takes a standard MIDI file, as long as its own chunks say; false for one
  // it cannot read, which leaves what was loaded before as it was. Else the
  // tune before is stopped.
  virtual bool load(std::vector<std::uint8_t> midi) = 0;
  virtual bool play() = 0;    // the loaded tune from its first event; false: it cannot start
  virtual void stop() = 0;    // drops the tune, all notes off
  virtual void pause() = 0;   // all notes off, keeps its place
  virtual void resume() = 0;
  virtual bool playing() = 0;  // a tune is loaded and has not reached its end
};

}  // namespace pc::sound
