/*
 * Fills one track writer per MIDI track in time order, then hands them all to
 * formats::writeMidiFile for the bytes. Ticks pass through unscaled because the score's resolution
 * goes along with them. The score itself is only read.
 */
#include "tools/midiscore/smf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "formats/midi_file.h"

namespace midiscore {
namespace {

constexpr std::uint8_t kTrackName = 0x03;
constexpr std::uint8_t kTimeSignature = 0x58;

void text(formats::MidiTrackWriter& track, std::uint32_t tick, std::uint8_t type, const std::string& s) {
  track.meta(tick, type, std::vector<std::uint8_t>(s.begin(), s.end()));
}

}  // namespace

std::vector<std::uint8_t> writeSmf(const Score& score) {
  std::vector<formats::MidiTrackWriter> tracks(1);
  // Finish with this reference before the loop below: emplace_back may reallocate the vector and
  // leave it dangling.
  formats::MidiTrackWriter& conductor = tracks[0];
  if (!score.title.empty()) text(conductor, 0, kTrackName, score.title);
  // The metre stores its beat unit as a power of two: 8 gives 3.
  int unitLog = 0;
  while ((1 << unitLog) < score.beatUnit) ++unitLog;
  const std::uint8_t metre[] = {static_cast<std::uint8_t>(score.beatsPerBar), static_cast<std::uint8_t>(unitLog), 24, 8};
  conductor.meta(0, kTimeSignature, metre);
  // Microseconds a quarter note: tempo 140 gives 428571.
  conductor.tempo(0, static_cast<std::uint32_t>(std::lround(60'000'000.0 / score.tempo)));
  conductor.endOfTrack(score.length);

  for (const Track& track : score.tracks) {
    std::vector<Event> events = track.events;
    // Stable, so events equal in tick and order keep their sequence from the score.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    formats::MidiTrackWriter& writer = tracks.emplace_back();
    text(writer, 0, kTrackName, track.name);
    // Clamping after the sort keeps ticks ascending and none beyond the end-of-track.
    for (const Event& e : events) writer.channel(std::min(e.tick, score.length), e.bytes);
    writer.endOfTrack(score.length);
  }
  return formats::writeMidiFile(1, static_cast<std::uint16_t>(score.resolution), tracks);
}

}  // namespace midiscore
