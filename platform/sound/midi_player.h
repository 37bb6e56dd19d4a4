#pragma once
// What a resident MIDI driver plays its tunes on: the synthesizer of the
// first driver or the FM driver of the second. The drivers hold one and
// know nothing of which.
#include <cstdint>
#include <vector>

namespace pc::sound {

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
