// A MIDI file through the music module and the resident driver stand-in:
// loaded into its DOS block, started with SBMIDI function 5, rendered for a
// while, restarted when it ends, stopped and freed.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "music/music.h"
#include "platform/sound/audio.h"
#include "platform/process.h"
#include "platform/realmem.h"
#include "platform/sound/card.h"
#include "platform/sound/sinks.h"

namespace {

pc::sound::NullSink sink;
pc::Nanos audioClock = 0;

void renderFor(pc::Nanos span) {
  audioClock += span;
  pc::advanceAudio(audioClock);
}

// One program run of what the game does with its tune.
void playTune() {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  pc::Settings s = fuzz::headlessSettings();
  s.audio = true;
  pc::powerOn(s);
  pc::resetRealMemory();
  pc::resetSoundCard();
  pc::setAudioSink(&sink);
  if (!pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi)) {
    std::fprintf(stderr, "fuzz_midi: the driver stand-in cannot start (no General MIDI soundfont?)\n");
    std::abort();
  }
  // DRIVERS.DAT is not needed: the drivers are found by their names.
  pc::registerProgram("fuzzmidi", playTune);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile("FUZZ.MID", data, size);
  if (pc::runFirstProgram("fuzzmidi", "") != 0) std::abort();
  // Nothing of the tune may be left playing from a freed block.
  if (!pc::sound::residentDrivers()) std::abort();
  return 0;
}
