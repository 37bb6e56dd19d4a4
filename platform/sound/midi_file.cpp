/*
 * Parses a standard MIDI file into one tick-ordered list of events and converts ticks to
 * microseconds. Checking and reading share a single parser, which walks the chunks and stores
 * events only when given somewhere to put them, so both accept exactly the same files. A refusal
 * comes back as a problem text with length 0. The tempo map is then built from the merged events
 * and relies on what the parser enforced: a nonzero division, nonzero tempos and events in tick
 * order.
 */
#include "platform/sound/midi_file.h"

#include <algorithm>
#include <cstring>

namespace pc::sound {
namespace {

constexpr auto kLongest = static_cast<std::uint64_t>(MidiTempoMap::kLongestMicros);

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// A variable-length quantity of at most four bytes, within [at, end).
bool readVarLen(const std::uint8_t* data, std::size_t& at, std::size_t end, std::uint32_t& value) {
  // Seven bits per byte, high bits first, until a byte has its top bit clear: 81h 48h gives (1 <<
  // 7) | 48h = 200. Four bytes give at most 28 bits, so the shift never loses any.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const std::uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// One track's events, checked; kept in `out` when given, with the track's
// last tick in `lastTick`.
std::string readTrack(const std::uint8_t* data, std::size_t at, std::size_t end, std::vector<MidiEvent>* out,
                      std::uint64_t& lastTick) {
  // Zero stands for no running status; a real one has its top bit set.
  std::uint8_t running = 0;
  std::uint64_t tick = 0;
  while (at < end) {
    std::uint32_t delta = 0;
    if (!readVarLen(data, at, end, delta)) return "bad delta time";
    if (at >= end) return "event missing";
    tick += delta;
    // Taken for every event, kept or not, so an end-of-track event after the last note still
    // extends the track.
    lastTick = tick;
    // Only looked at here. Under running status this byte is already the message's first data byte
    // and must stay unread for the loop below.
    std::uint8_t status = data[at];
    if (status & 0x80) {
      ++at;
    } else if (running == 0) {
      return "data byte without status";
    } else {
      status = running;
    }
    if (status == kMidiMeta) {
      if (at >= end) return "meta event cut short";
      const std::uint8_t type = data[at++];
      std::uint32_t length = 0;
      if (!readVarLen(data, at, end, length) || length > end - at) return "meta event cut short";
      if (type == kMidiMetaTempo) {
        // The length test comes first so that three bytes are there to read. A zero tempo must not
        // pass, because the tempo map divides by it.
        if (length != 3 || (data[at] | data[at + 1] | data[at + 2]) == 0) return "bad tempo";
        if (out) {
          MidiEvent e;
          e.tick = tick;
          e.status = kMidiMeta;
          // Big-endian, three bytes: 07h A1h 20h is 500,000 microseconds per beat.
          e.microsPerBeat = (std::uint32_t{data[at]} << 16) | (std::uint32_t{data[at + 1]} << 8) | data[at + 2];
          out->push_back(e);
        }
      }
      at += length;
      // Running status goes on across a meta event, as most players take
      // it (and files rely on); a system exclusive ends it.
      if (type == kMidiMetaEndOfTrack) return {};
    } else if (status == kMidiSystemExclusive || status == kMidiEscape) {
      std::uint32_t length = 0;
      if (!readVarLen(data, at, end, length) || length > end - at) return "system exclusive cut short";
      at += length;
      running = 0;
    } else if (status >= kMidiSystemExclusive) {
      return "status not allowed in a file";
    } else {
      const std::uint8_t message = midiMessage(status);
      const int bytes = message == kMidiProgram || message == kMidiChannelPressure ? 1 : 2;
      std::uint8_t value[2] = {0, 0};
      for (int i = 0; i < bytes; ++i) {
        // A set top bit here means another status arrived before the message was complete.
        if (at >= end || (data[at] & 0x80)) return "channel message cut short";
        value[i] = data[at++];
      }
      if (out) {
        MidiEvent e;
        e.tick = tick;
        e.status = status;
        e.data1 = value[0];
        e.data2 = value[1];
        out->push_back(e);
      }
      running = status;
    }
  }
  return {};  // no end-of-track event: the track ends with its chunk
}

// The whole file; the events of each track are appended to `out` when given,
// track after track, and the tracks' last tick is in `lastTick`.
MidiCheck readFile(const std::uint8_t* data, std::size_t available, std::vector<std::vector<MidiEvent>>* out,
                   std::uint64_t& lastTick) {
  MidiCheck refused;
  if (available < 14 || std::memcmp(data, "MThd", 4) != 0) return refused.problem = "no MIDI header", refused;
  const std::uint32_t headerLength = be32(data + 4);
  const std::uint16_t format = be16(data + 8);
  const std::uint16_t tracks = be16(data + 10);
  const std::uint16_t division = be16(data + 12);
  // At least 14 bytes are known to be there, so the subtraction cannot wrap. A header longer than
  // 6 is accepted and its extra bytes are stepped over.
  if (headerLength < 6 || headerLength > available - 8) return refused.problem = "bad header length", refused;
  if (format > 2) return refused.problem = "unknown format", refused;
  if (tracks == 0) return refused.problem = "no tracks", refused;
  // The top bit marks SMPTE time instead of ticks per beat; zero would be a division by zero in
  // the tempo map.
  if (division == 0 || (division & 0x8000) != 0) return refused.problem = "unsupported time division", refused;
  std::size_t at = 8 + headerLength;
  lastTick = 0;
  // Only track chunks count towards the header's number, and reading stops at the last of them, so
  // bytes after it are neither checked nor included in the length.
  for (std::uint16_t found = 0; found < tracks;) {
    // `at` never exceeds `available`, since each length is checked before it is added; that keeps
    // these subtractions from wrapping.
    if (available - at < 8) return refused.problem = "file cut short", refused;
    const std::uint32_t length = be32(data + at + 4);
    if (length > available - at - 8) return refused.problem = "chunk cut short", refused;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      std::vector<MidiEvent>* events = nullptr;
      // The pointer holds only until the next track is appended, which may move the vectors; it is
      // used for this track alone.
      if (out) events = &out->emplace_back();
      std::uint64_t trackEnd = 0;
      std::string problem = readTrack(data, at + 8, at + 8 + length, events, trackEnd);
      if (!problem.empty()) return refused.problem = problem, refused;
      lastTick = std::max(lastTick, trackEnd);
      ++found;
    }
    at += 8 + length;  // other chunks are skipped, as readers must
  }
  return MidiCheck{at, {}};
}

}  // namespace

MidiCheck checkMidiFile(const std::uint8_t* data, std::size_t available) {
  std::uint64_t lastTick = 0;
  return readFile(data, available, nullptr, lastTick);
}

std::optional<MidiTune> readMidiFile(const std::uint8_t* data, std::size_t available, std::string* problem) {
  std::vector<std::vector<MidiEvent>> tracks;
  MidiTune tune;
  const MidiCheck check = readFile(data, available, &tracks, tune.lastTick);
  if (check.length == 0) {
    if (problem) *problem = check.problem;
    return std::nullopt;
  }
  tune.division = be16(data + 12);
  tune.length = check.length;
  // One timeline: by tick, then track, then order within the track.
  for (const std::vector<MidiEvent>& track : tracks) tune.events.insert(tune.events.end(), track.begin(), track.end());
  // Stability keeps the track order at equal ticks: a tempo change in the first track stays ahead
  // of a note in the second at the same tick.
  std::stable_sort(tune.events.begin(), tune.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return tune;
}

MidiTempoMap::MidiTempoMap(const MidiTune& tune) : division_(tune.division) {
  // A span at tick 0 means every tick has a span at or before it, which the lookup relies on. A
  // tempo event at tick 0 replaces the default in place.
  spans_.push_back({0, kMidiDefaultTempo, 0, 0});
  for (const MidiEvent& e : tune.events) {
    if (!e.isTempo()) continue;
    Span& last = spans_.back();
    if (e.tick == last.tick) {
      last.microsPerBeat = e.microsPerBeat;  // the last change at a tick holds
      continue;
    }
    const std::uint64_t ticks = e.tick - last.tick;
    const std::uint64_t whole = ticks / division_, part = ticks % division_;
    // Starts out saturated and gets a real time only if that stays below the limit; once one span
    // is saturated, all later ones are too.
    Span next{e.tick, e.microsPerBeat, kLongestMicros, 0};
    if (last.micros < kLongestMicros && whole <= kLongest / last.microsPerBeat) {
      const std::uint64_t rest = part * last.microsPerBeat + last.remainder;
      const std::uint64_t micros = static_cast<std::uint64_t>(last.micros) + whole * last.microsPerBeat + rest / division_;
      if (micros < kLongest) {
        next.micros = static_cast<std::int64_t>(micros);
        // The fraction is carried in units of 1/division microsecond so that rounding does not
        // build up. With division 480 and 500,000 per beat, a change at tick 100 falls at
        // 50,000,000 / 480 = 104,166 with 320 left over.
        next.remainder = rest % division_;
      }
    }
    spans_.push_back(next);
  }
}

std::int64_t MidiTempoMap::micros(std::uint64_t tick) const {
  // Finds the first span starting after the tick; the one before it applies, so a tick exactly on
  // a change belongs to the new tempo.
  const auto after = std::upper_bound(spans_.begin(), spans_.end(), tick,
                                      [](std::uint64_t t, const Span& s) { return t < s.tick; });
  const Span& span = *(after - 1);
  if (span.micros >= kLongestMicros) return kLongestMicros;
  const std::uint64_t ticks = tick - span.tick;
  const std::uint64_t whole = ticks / division_, part = ticks % division_;
  // Dividing the limit tests the product without computing it, so the multiplication below cannot
  // overflow.
  if (whole > kLongest / span.microsPerBeat) return kLongestMicros;
  // Exact: whole beats' worth of microseconds, then the part of one with
  // what was left over at the span's start.
  const std::uint64_t micros = static_cast<std::uint64_t>(span.micros) + whole * span.microsPerBeat +
                               (part * span.microsPerBeat + span.remainder) / division_;
  return static_cast<std::int64_t>(std::min(micros, kLongest));
}

}  // namespace pc::sound
