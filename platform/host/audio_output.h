#pragma once
// The host's audio output: what the settings ask for, onto the card's bus.
#include <cstdint>

namespace pc {

// Opens the output that the settings ask for: the audio device at real pace
// with a window, a WAV file or nothing in headless runs.
void openAudioOutput();
void closeAudioOutput();

// The audio device's underruns (silence played for want of data) since it
// was opened; 0 for other outputs.
std::uint64_t audioUnderruns();

}  // namespace pc
