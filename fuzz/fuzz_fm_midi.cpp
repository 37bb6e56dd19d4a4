// A MIDI file through the music module and the FM driver on the card's
// OPL3: loaded into its DOS block, started with SBMIDI function 5, rendered
// for a while (sequencer, voice allocation, the chip), restarted when it
// ends, paused, resumed, stopped and freed.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "music/music.h"
#include "platform/process.h"
#include "platform/realmem.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/sound/fm_bank.h"
#include "platform/sound/sinks.h"

namespace {

pc::sound::NullSink sink;
pc::Nanos audioClock = 0;

void renderFor(pc::Nanos span) {
  audioClock += span;
  pc::advanceAudio(audioClock);
}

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

// Two- and four-operator patches, so every path of the allocator is open.
void writeBank() {
  pc::sound::FmBank bank;
  pc::sound::FmPatch two;
  two.op[0] = pc::sound::FmOperator{0x21, 0x20, 0xF2, 0x25, 1};
  two.op[1] = pc::sound::FmOperator{0x21, 0x00, 0xF2, 0x25, 0};
  pc::sound::FmPatch four = two;
  four.fourOp = true;
  four.connection = {0x01, 0x01};
  four.op[2] = two.op[0];
  four.op[3] = two.op[1];
  for (int f = 0; f < 16; ++f) bank.family[f] = f % 2 ? four : two;
  for (int d = 35; d < 82; d += 2) bank.drum[d] = two;
  const auto bytes = pc::sound::encodeFmBank(bank);
  fuzz::writeFile(pc::sound::kFmBankFile, bytes.data(), bytes.size());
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
  writeBank();
  if (!pc::sound::loadResidentDrivers(pc::sound::DriverSound::opl3)) {
    std::fprintf(stderr, "fuzz_fm_midi: the FM driver cannot start\n");
    std::abort();
  }
  pc::registerProgram("fuzzmidi", playTune);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile("FUZZ.MID", data, size);
  if (pc::runFirstProgram("fuzzmidi", "") != 0) std::abort();
  if (!pc::sound::residentDrivers()) std::abort();
  return 0;
}
