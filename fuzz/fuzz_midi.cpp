// A MIDI file through the music module and the General MIDI driver stand-in
// (a General MIDI soundfont is needed).
#include "fuzz/midi_tune.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startTuneFuzzer(pc::sound::DriverSound::generalMidi, "fuzz_midi", [] {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::runTune(data, size);
  return 0;
}
