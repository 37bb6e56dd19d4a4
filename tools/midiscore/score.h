#pragma once
// A score kept as text, turned into timed MIDI events. The format is
// described in docs/data.md; in short:
//
//   tempo 140
//   time 4/4
//   pattern riff { A2:8 A2 E3 A2 | }
//   track "Bass" { channel 2 program 39  play riff x4 }
//
// Notes are a name and octave (C4 is middle C, sharps '#', flats 'b') or a
// drum name, ':' and a length (1 2 4 8 16 32, '.' dotted, 't' triplet,
// '+' adds lengths), which carries over to the notes that follow. 'r' is a
// rest, [C4 E4 G4] a chord, '|' a bar line that must fall on a bar.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace midiscore {

class ScoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Event {
  std::uint32_t tick = 0;
  // 0 note off, 1 controller or program, 2 note on: the order of events
  // that share a tick, so a repeated note ends before it starts again.
  int order = 0;
  std::vector<std::uint8_t> bytes;  // one channel message, status first
};

struct Track {
  std::string name;
  int channel = 0;  // 0-15
  std::vector<Event> events;
};

struct Score {
  std::string title;
  double tempo = 120.0;  // quarter notes a minute
  int beatsPerBar = 4;
  int beatUnit = 4;
  int resolution = 480;  // ticks a quarter note
  std::uint32_t length = 0;  // ticks, the same for every track: the loop point
  std::vector<Track> tracks;

  std::uint32_t barTicks() const { return static_cast<std::uint32_t>(resolution * 4 * beatsPerBar / beatUnit); }
  double seconds() const { return length / static_cast<double>(resolution) * 60.0 / tempo; }
};

// `what` names the source in error messages ("menu.score:12: ...").
Score parseScore(const std::string& text, const std::string& what);

}  // namespace midiscore
