#pragma once
// What both MIDI fuzzers do with a file: the reader's own checks, then the
// game's own use of its tune, in one program run, through whichever resident
// driver the fuzzer loaded.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "formats/midi_file.h"
#include "fuzz/fuzz_support.h"
#include "music/music.h"
#include "platform/dos/process.h"
#include "platform/dos/realmem.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"

namespace fuzz {

inline pc::NullSink tuneSink;
inline pc::Nanos tuneClock = 0;

inline void renderFor(pc::Nanos span) {
  tuneClock += span;
  pc::advanceAudio(tuneClock);
}

// Loaded into its DOS block, started with SBMIDI function 5, rendered,
// restarted when it ends, paused, resumed, stopped and freed.
inline void playTune() {
  music::resetModuleState();
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  std::string name = "FUZZ";
  music::loadMidiFile(name);
  if (music::soundError != 0 && music::soundError != 1 && music::soundError != 2) std::abort();
  music::playMusic();
  for (int i = 0; i < 4; ++i) {
    renderFor(pc::kSecond / 8);
    music::keepMusicPlaying();
  }
  music::pauseMusic();
  renderFor(pc::kSecond / 20);
  music::resumeMusic();
  renderFor(pc::kSecond / 20);
  music::stopMusic();
  renderFor(pc::kSecond / 20);
  pc::endProgram();
}

// Powers the PC on with audio, then writeFiles() lays out what the driver
// needs; DRIVERS.DAT is not needed, the drivers are found by their names.
template <typename WriteFiles>
void startTuneFuzzer(pc::sound::DriverSound sound, const char* fuzzer, WriteFiles writeFiles) {
  enterScratchDirectory();
  pc::Settings s = headlessSettings();
  s.audio = true;
  pc::powerOn(s);
  pc::resetRealMemory();
  pc::resetSoundCard();
  pc::setAudioSink(&tuneSink);
  writeFiles();
  if (!pc::sound::loadResidentDrivers(sound)) {
    std::fprintf(stderr, "%s: the resident driver cannot start\n", fuzzer);
    std::abort();
  }
  pc::registerProgram("fuzzmidi", playTune);
}

// The reader and the checker agree on every file; what is read is in tick
// order and its times never run backwards nor past the longest.
inline void readTune(const std::uint8_t* data, std::size_t size) {
  const formats::MidiCheck check = formats::checkMidiFile(data, size);
  const std::optional<formats::MidiTune> tune = formats::readMidiFile(data, size);
  if (tune.has_value() != (check.length != 0)) std::abort();
  if (!tune) return;
  if (tune->length != check.length) std::abort();
  const formats::MidiTempoMap tempo(*tune);
  std::uint64_t tick = 0;
  std::int64_t micros = 0;
  for (const formats::MidiEvent& e : tune->events) {
    const std::int64_t at = tempo.micros(e.tick);
    if (e.tick < tick || e.tick > tune->lastTick || at < micros || at > formats::MidiTempoMap::kLongestMicros)
      std::abort();
    tick = e.tick;
    micros = at;
  }
}

inline void runTune(const std::uint8_t* data, std::size_t size) {
  readTune(data, size);
  writeFile("FUZZ.MID", data, size);
  if (pc::runFirstProgram("fuzzmidi", "") != 0) std::abort();
  // Nothing of the tune may be left playing from a freed block.
  if (!pc::sound::residentDrivers()) std::abort();
}

}  // namespace fuzz
