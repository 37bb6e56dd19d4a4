/*
 * Encodes a finished score as MIDI file bytes: the header, a conductor track with title, metre and
 * tempo, then one chunk per score track. A TrackWriter collects a track's data first, because the
 * chunk header needs its size. It takes absolute ticks and stores differences, so calls must come
 * in rising tick order; each track's events are sorted for that.
 */
#include "tools/midiscore/smf.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace midiscore {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Seven bits a byte, highest group first, with the top bit set on all but the last: 200 becomes
// 0x81 0x48. Five groups are enough for 32 bits.
void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

class TrackWriter {
 public:
  void meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    delta(tick);
    data_.push_back(0xFF);
    data_.push_back(type);
    putVarLen(data_, static_cast<std::uint32_t>(data.size()));
    data_.insert(data_.end(), data.begin(), data.end());
    status_ = 0;  // a meta event cancels running status
  }
  void text(std::uint32_t tick, std::uint8_t type, const std::string& s) {
    meta(tick, type, std::vector<std::uint8_t>(s.begin(), s.end()));
  }
  void channelMessage(std::uint32_t tick, const std::vector<std::uint8_t>& bytes) {
    delta(tick);
    // A status byte equal to the previous one is left out, as MIDI files allow.
    if (bytes[0] != status_) data_.push_back(bytes[0]);  // running status
    status_ = bytes[0];
    data_.insert(data_.end(), bytes.begin() + 1, bytes.end());
  }
  void appendChunk(std::vector<std::uint8_t>& out) const {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, static_cast<std::uint32_t>(data_.size()));
    out.insert(out.end(), data_.begin(), data_.end());
  }

 private:
  void delta(std::uint32_t tick) {
    // Unsigned, so a tick below last_ would wrap to a huge delta.
    putVarLen(data_, tick - last_);
    last_ = tick;
  }
  std::vector<std::uint8_t> data_;
  std::uint32_t last_ = 0;
  // Zero is no valid status byte, so the next channel message writes its own.
  std::uint8_t status_ = 0;
};

}  // namespace

std::vector<std::uint8_t> writeSmf(const Score& score) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  put32(out, 6);
  const auto tracks = static_cast<std::uint16_t>(score.tracks.size() + 1);
  out.insert(out.end(), {0, 1, static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks & 0xFF),
                         static_cast<std::uint8_t>(score.resolution >> 8),
                         static_cast<std::uint8_t>(score.resolution & 0xFF)});

  TrackWriter conductor;
  if (!score.title.empty()) conductor.text(0, 0x03, score.title);
  // The file stores the beat unit as a power of two: 8 becomes 3.
  int unitLog = 0;
  while ((1 << unitLog) < score.beatUnit) ++unitLog;
  conductor.meta(0, 0x58,
                 {static_cast<std::uint8_t>(score.beatsPerBar), static_cast<std::uint8_t>(unitLog), 24, 8});
  // Microseconds a quarter note: tempo 140 gives 428571. The slowest tempo the parser allows, 20,
  // gives 3000000, which still fits the three bytes.
  const auto micros = static_cast<std::uint32_t>(std::lround(60'000'000.0 / score.tempo));
  conductor.meta(0, 0x51,
                 {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                  static_cast<std::uint8_t>(micros)});
  conductor.meta(score.length, 0x2F, {});
  conductor.appendChunk(out);

  for (const Track& track : score.tracks) {
    std::vector<Event> events = track.events;
    // Events equal in tick and order keep the order in which the score gave them.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    TrackWriter writer;
    writer.text(0, 0x03, track.name);
    for (const Event& e : events) writer.channelMessage(std::min(e.tick, score.length), e.bytes);
    // Ending at the score's length rather than at the last event keeps closing rests in the loop.
    writer.meta(score.length, 0x2F, {});
    writer.appendChunk(out);
  }
  return out;
}

}  // namespace midiscore
