#pragma once
// A reader of standard MIDI files written for the tests, independent of the
// writer: it follows the file format, running status included, and throws
// on anything malformed.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace data_test {

struct MidiEvent {
  std::uint32_t tick = 0;
  std::uint8_t status = 0;  // channel status, or FFh for a meta event
  std::uint8_t metaType = 0;
  std::vector<std::uint8_t> data;
};

struct MidiTrack {
  std::vector<MidiEvent> events;
  int runningStatusUses = 0;  // channel messages that reused the status
};

struct MidiFile {
  int format = 0;
  int division = 0;
  std::vector<MidiTrack> tracks;
};

MidiFile readMidi(const std::vector<std::uint8_t>& bytes);

// Seconds at a tick, from the tempo changes of the first track
// (120 beats a minute before the first).
double secondsAt(const MidiFile& file, std::uint32_t tick);

}  // namespace data_test
