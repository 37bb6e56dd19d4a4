/*
 * Turns the bytes of a standard MIDI file into tracks of events stamped with absolute ticks, and
 * converts a tick to seconds. readMidi walks the file with one cursor and gives each track chunk a
 * second one that stops at the chunk's end, so a bad event cannot read into the next track.
 * Malformed input throws std::runtime_error. secondsAt then works on the result, taking its tempo
 * events from track 0.
 */
#include "tests/tools/smf_reader.h"

#include <map>

namespace data_test {
namespace {

struct Cursor {
  const std::vector<std::uint8_t>& b;
  std::size_t at;
  std::size_t end;
  std::uint8_t byte() {
    if (at >= end) throw std::runtime_error("data runs past the end of its chunk");
    return b[at++];
  }
  std::uint32_t be(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  }
  // Seven bits a byte, highest first, with the top bit set on all but the last: 83h 60h gives 3 *
  // 128 + 96 = 480.
  std::uint32_t varLen() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = byte();
      v = v << 7 | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    throw std::runtime_error("variable-length number longer than 4 bytes");
  }
};

int dataBytes(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

MidiFile readMidi(const std::vector<std::uint8_t>& bytes) {
  Cursor c{bytes, 0, bytes.size()};
  if (c.be(4) != 0x4D546864) throw std::runtime_error("no MThd header");
  if (c.be(4) != 6) throw std::runtime_error("MThd length is not 6");
  MidiFile file;
  file.format = static_cast<int>(c.be(2));
  const auto tracks = c.be(2);
  file.division = static_cast<int>(c.be(2));
  for (std::uint32_t t = 0; t < tracks; ++t) {
    if (c.be(4) != 0x4D54726B) throw std::runtime_error("track chunk " + std::to_string(t) + " is not MTrk");
    const std::uint32_t length = c.be(4);
    if (c.at + length > bytes.size()) throw std::runtime_error("track chunk runs past the file");
    Cursor tc{bytes, c.at, c.at + length};
    c.at += length;
    MidiTrack track;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (tc.at < tc.end) {
      if (ended) throw std::runtime_error("events after end-of-track");
      // Deltas add up before the event's kind is known, so a skipped system exclusive event still
      // moves later events on.
      tick += tc.varLen();
      MidiEvent e;
      e.tick = tick;
      std::uint8_t first = tc.byte();
      if (first == 0xFF) {
        e.status = 0xFF;
        e.metaType = tc.byte();
        const auto n = tc.varLen();
        for (std::uint32_t i = 0; i < n; ++i) e.data.push_back(tc.byte());
        running = 0;
        if (e.metaType == 0x2F) ended = true;
      } else if (first == 0xF0 || first == 0xF7) {
        const auto n = tc.varLen();
        for (std::uint32_t i = 0; i < n; ++i) tc.byte();
        running = 0;
        continue;
      } else {
        if (first & 0x80) {
          running = first;
          first = tc.byte();
        } else {
          // With the top bit clear, first is already a data byte and belongs to the status kept in
          // running.
          if (!running) throw std::runtime_error("data byte without a status to run on");
          ++track.runningStatusUses;
        }
        e.status = running;
        e.data.push_back(first);
        if (dataBytes(running) == 2) e.data.push_back(tc.byte());
      }
      track.events.push_back(e);
    }
    if (!ended) throw std::runtime_error("track " + std::to_string(t) + " has no end-of-track");
    file.tracks.push_back(track);
  }
  return file;
}

double secondsAt(const MidiFile& file, std::uint32_t tick) {
  std::map<std::uint32_t, std::uint32_t> tempos;  // tick -> microseconds a beat
  for (const MidiEvent& e : file.tracks.at(0).events) {
    if (e.status == 0xFF && e.metaType == 0x51 && e.data.size() == 3) {
      tempos[e.tick] = static_cast<std::uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2]);
    }
  }
  double seconds = 0;
  std::uint32_t at = 0, micros = 500000;
  for (const auto& [t, m] : tempos) {
    // A change at the asked tick itself has no time to act yet. With 480 ticks a beat and no
    // change, tick 960 is 960 * 0.5 / 480 = 1 second.
    if (t >= tick) break;
    seconds += (t - at) * micros / 1e6 / file.division;
    at = t;
    micros = m;
  }
  return seconds + (tick - at) * static_cast<double>(micros) / 1e6 / file.division;
}

}  // namespace data_test
