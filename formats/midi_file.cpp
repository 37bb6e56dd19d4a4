/*
 * Reads and writes Standard MIDI Files and turns ticks into microseconds. A single checking reader
 * walks the chunks and events and hands them to an optional sink; the plain check and both readers
 * differ only in that sink, so they accept the same files. A check length of zero means the file
 * was refused, with the reason beside it. The tempo map is built from a merged tune and answers
 * time queries from it, while the track writer gathers event bytes that writeMidiFile wraps in
 * chunks.
 */
#include "formats/midi_file.h"

#include <algorithm>
#include <cstring>

namespace formats {
namespace {

// The limit as an unsigned value, for comparison with the 64-bit sums below.
constexpr auto kLongest = static_cast<std::uint64_t>(MidiTempoMap::kLongestMicros);

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// A variable-length quantity of at most four bytes, within [at, end).
bool readVarLen(const std::uint8_t* data, std::size_t& at, std::size_t end, std::uint32_t& value) {
  // Seven bits a byte, highest first, with the top bit set on all but the last: 81h 48h is 1 * 128
  // + 72 = 200. A fourth byte that still has its top bit set is refused.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const std::uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// What a track's reading hands on: nothing (a check), the player's events,
// or every event as the file has it.
struct TrackSink {
  // Comes before the events of its track, so a sink can open a new list that the later calls add
  // to.
  virtual void startTrack() = 0;
  virtual void channel(std::uint64_t tick, std::uint8_t status, const std::uint8_t* value, int bytes, bool running) = 0;
  virtual void meta(std::uint64_t tick, std::uint8_t type, const std::uint8_t* data, std::uint32_t length) = 0;
  virtual void exclusive(std::uint64_t tick, std::uint8_t status, const std::uint8_t* data, std::uint32_t length) = 0;

 protected:
  // Protected and not virtual: a sink cannot be deleted through this base.
  ~TrackSink() = default;
};

// One track's events, checked, handed to `out` when given, with the track's
// last tick in `lastTick`.
std::string readTrack(const std::uint8_t* data, std::size_t at, std::size_t end, TrackSink* out,
                      std::uint64_t& lastTick) {
  // Zero stands for no running status, as a real status byte has its top bit set.
  std::uint8_t running = 0;
  std::uint64_t tick = 0;
  while (at < end) {
    std::uint32_t delta = 0;
    if (!readVarLen(data, at, end, delta)) return "bad delta time";
    if (at >= end) return "event missing";
    // Counted in 64 bits, since many deltas of up to 28 bits may add up past 32.
    tick += delta;
    lastTick = tick;
    std::uint8_t status = data[at];
    // A byte below 80h is already the first data byte of a message that reuses the last status.
    // The position therefore stays on it and the channel branch reads it again.
    const bool reused = (status & 0x80) == 0;
    if (!reused) {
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
      // The length is compared with what is left rather than added to the position, so a huge
      // length cannot wrap round. The subtraction holds because `at` never passes `end`.
      if (!readVarLen(data, at, end, length) || length > end - at) return "meta event cut short";
      // A tempo of zero is refused here because the tempo map divides by it.
      if (type == kMidiMetaTempo && (length != 3 || (data[at] | data[at + 1] | data[at + 2]) == 0)) return "bad tempo";
      if (out) out->meta(tick, type, data + at, length);
      at += length;
      // Running status goes on across a meta event, as most players take
      // it (and files rely on); a system exclusive ends it.
      if (type == kMidiMetaEndOfTrack) return {};
    } else if (status == kMidiSystemExclusive || status == kMidiEscape) {
      std::uint32_t length = 0;
      if (!readVarLen(data, at, end, length) || length > end - at) return "system exclusive cut short";
      if (out) out->exclusive(tick, status, data + at, length);
      at += length;
      running = 0;
    } else if (status >= kMidiSystemExclusive) {
      return "status not allowed in a file";
    } else {
      const std::uint8_t message = midiMessage(status);
      // Program change and channel pressure carry one data byte, the other channel messages two.
      // The second value stays 0 when there is only one.
      const int bytes = message == kMidiProgram || message == kMidiChannelPressure ? 1 : 2;
      std::uint8_t value[2] = {0, 0};
      for (int i = 0; i < bytes; ++i) {
        // A set top bit marks a new status, so the message ended too early.
        if (at >= end || (data[at] & 0x80)) return "channel message cut short";
        value[i] = data[at++];
      }
      if (out) out->channel(tick, status, value, bytes, reused);
      running = status;
    }
  }
  return {};  // no end-of-track event: the track ends with its chunk
}

// The player's events: channel messages and tempo changes.
class PlayerEvents final : public TrackSink {
 public:
  std::vector<std::vector<MidiEvent>> tracks;
  void startTrack() override { tracks.emplace_back(); }
  void channel(std::uint64_t tick, std::uint8_t status, const std::uint8_t* value, int, bool) override {
    MidiEvent e;
    e.tick = tick;
    e.status = status;
    e.data1 = value[0];
    e.data2 = value[1];
    tracks.back().push_back(e);
  }
  void meta(std::uint64_t tick, std::uint8_t type, const std::uint8_t* data, std::uint32_t) override {
    // Other meta events are dropped, so in a player's track the meta status always means a tempo
    // change.
    if (type != kMidiMetaTempo) return;
    MidiEvent e;
    e.tick = tick;
    e.status = kMidiMeta;
    // Three bytes, highest first: 07h A1h 20h is 500000 microseconds a beat. The reader has
    // already made sure that there are three.
    e.microsPerBeat = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
    tracks.back().push_back(e);
  }
  void exclusive(std::uint64_t, std::uint8_t, const std::uint8_t*, std::uint32_t) override {}
};

// Every event of a track as the file has it.
class AllEvents final : public TrackSink {
 public:
  // Fills the caller's file as the reading goes on, so a refused file leaves it partly filled;
  // readMidiTracks then returns nothing.
  explicit AllEvents(MidiFile& file) : file_(file) {}
  void startTrack() override { file_.tracks.emplace_back(); }
  void channel(std::uint64_t tick, std::uint8_t status, const std::uint8_t* value, int bytes, bool running) override {
    track().events.push_back({tick, status, 0, {value, value + bytes}, running});
  }
  void meta(std::uint64_t tick, std::uint8_t type, const std::uint8_t* data, std::uint32_t length) override {
    track().events.push_back({tick, kMidiMeta, type, {data, data + length}, false});
    // Tells a track that closes with its own end event from one that merely runs out with its
    // chunk.
    if (type == kMidiMetaEndOfTrack) track().ended = true;
  }
  void exclusive(std::uint64_t tick, std::uint8_t status, const std::uint8_t* data, std::uint32_t length) override {
    track().events.push_back({tick, status, 0, {data, data + length}, false});
  }

 private:
  MidiTrack& track() { return file_.tracks.back(); }
  MidiFile& file_;
};

// The whole file; the events of each track go to `out` when given, track
// after track, and the tracks' last tick is in `lastTick`.
MidiCheck readFile(const std::uint8_t* data, std::size_t available, TrackSink* out, std::uint64_t& lastTick) {
  MidiCheck refused;
  // Fourteen bytes are the tag, the length and three 16-bit fields, which lets the reads below go
  // ahead unchecked.
  if (available < 14 || std::memcmp(data, "MThd", 4) != 0) return refused.problem = "no MIDI header", refused;
  const std::uint32_t headerLength = be32(data + 4);
  const std::uint16_t format = be16(data + 8);
  const std::uint16_t tracks = be16(data + 10);
  const std::uint16_t division = be16(data + 12);
  // A header longer than six bytes is accepted, and the tracks are looked for after its extra
  // bytes.
  if (headerLength < 6 || headerLength > available - 8) return refused.problem = "bad header length", refused;
  if (format > 2) return refused.problem = "unknown format", refused;
  if (tracks == 0) return refused.problem = "no tracks", refused;
  // The top bit marks a division by time code frames, which is not handled. Zero would make the
  // tempo map divide by zero.
  if (division == 0 || (division & 0x8000) != 0) return refused.problem = "unsupported time division", refused;
  std::size_t at = 8 + headerLength;
  lastTick = 0;
  // Only track chunks count towards the number in the header. The walk stops after the last of
  // them, so whatever follows in the buffer is neither read nor part of the reported length.
  for (std::uint16_t found = 0; found < tracks;) {
    // `at` never exceeds `available`, as each chunk is checked before it is stepped over, so this
    // difference cannot wrap.
    if (available - at < 8) return refused.problem = "file cut short", refused;
    const std::uint32_t length = be32(data + at + 4);
    if (length > available - at - 8) return refused.problem = "chunk cut short", refused;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      if (out) out->startTrack();
      std::uint64_t trackEnd = 0;
      std::string problem = readTrack(data, at + 8, at + 8 + length, out, trackEnd);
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
  PlayerEvents events;
  MidiTune tune;
  const MidiCheck check = readFile(data, available, &events, tune.lastTick);
  if (check.length == 0) {
    if (problem) *problem = check.problem;
    return std::nullopt;
  }
  tune.division = be16(data + 12);
  tune.length = check.length;
  // One timeline: by tick, then track, then order within the track.
  for (const std::vector<MidiEvent>& track : events.tracks) tune.events.insert(tune.events.end(), track.begin(), track.end());
  // The tracks were appended in order, and a stable sort keeps that order among events at the same
  // tick. A plain sort could put a note before the program change that should precede it.
  std::stable_sort(tune.events.begin(), tune.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return tune;
}

std::optional<MidiFile> readMidiTracks(const std::uint8_t* data, std::size_t available, std::string* problem) {
  MidiFile file;
  AllEvents events(file);
  std::uint64_t lastTick = 0;
  const MidiCheck check = readFile(data, available, &events, lastTick);
  if (check.length == 0) {
    if (problem) *problem = check.problem;
    return std::nullopt;
  }
  file.format = be16(data + 8);
  file.division = be16(data + 12);
  file.length = check.length;
  return file;
}

// Each span holds the tick where a tempo starts, the time reached there, and a remainder in units
// of 1/division microsecond. The events must be in tick order and the division not zero, as
// readMidiFile delivers them.
MidiTempoMap::MidiTempoMap(const MidiTune& tune) : division_(tune.division) {
  // The default tempo holds until the first change, and this entry at tick 0 means a lookup always
  // finds a span.
  spans_.push_back({0, kMidiDefaultTempo, 0, 0});
  for (const MidiEvent& e : tune.events) {
    if (!e.isTempo()) continue;
    Span& last = spans_.back();
    if (e.tick == last.tick) {
      last.microsPerBeat = e.microsPerBeat;  // the last change at a tick holds
      continue;
    }
    const std::uint64_t ticks = e.tick - last.tick;
    // With 96 ticks a beat at 500000, a change at tick 100 is one whole beat and 4 ticks. The 4
    // ticks give 2000000 / 96 = 20833 with 32 left over, so the next span starts at 520833 with
    // remainder 32. Carrying the remainder keeps rounding errors from adding up over many changes.
    const std::uint64_t whole = ticks / division_, part = ticks % division_;
    // Starts at the limit and is lowered only if the exact time fits below it. Once a span is at
    // the limit, the later ones stay there too.
    Span next{e.tick, e.microsPerBeat, kLongestMicros, 0};
    if (last.micros < kLongestMicros && whole <= kLongest / last.microsPerBeat) {
      const std::uint64_t rest = part * last.microsPerBeat + last.remainder;
      const std::uint64_t micros = static_cast<std::uint64_t>(last.micros) + whole * last.microsPerBeat + rest / division_;
      if (micros < kLongest) {
        next.micros = static_cast<std::int64_t>(micros);
        next.remainder = rest % division_;
      }
    }
    spans_.push_back(next);
  }
}

std::int64_t MidiTempoMap::micros(std::uint64_t tick) const {
  // Finds the first span that starts after the tick; the one before it is in force. It exists
  // because the first span starts at 0.
  const auto after = std::upper_bound(spans_.begin(), spans_.end(), tick,
                                      [](std::uint64_t t, const Span& s) { return t < s.tick; });
  const Span& span = *(after - 1);
  if (span.micros >= kLongestMicros) return kLongestMicros;
  const std::uint64_t ticks = tick - span.tick;
  const std::uint64_t whole = ticks / division_, part = ticks % division_;
  // Tested by division, before the product below could overflow.
  if (whole > kLongest / span.microsPerBeat) return kLongestMicros;
  // Exact: whole beats' worth of microseconds, then the part of one with
  // what was left over at the span's start.
  const std::uint64_t micros = static_cast<std::uint64_t>(span.micros) + whole * span.microsPerBeat +
                               (part * span.microsPerBeat + span.remainder) / division_;
  return static_cast<std::int64_t>(std::min(micros, kLongest));
}

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Splits off seven bits at a time from the low end and writes the groups in reverse, so 200
// becomes 81h 48h. A 32-bit value can need five groups; zero still writes one byte.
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

}  // namespace

// Ticks must not go backwards within a track, or the unsigned difference wraps to a huge delta.
void MidiTrackWriter::delta(std::uint32_t tick) {
  putVarLen(data_, tick - last_);
  last_ = tick;
}

// `message` starts with its status byte and must not be empty. A repeated status is left out:
// after 90h 3Ch 40h, a message 90h 3Eh 40h adds only its delta, 3Eh and 40h.
void MidiTrackWriter::channel(std::uint32_t tick, std::span<const std::uint8_t> message) {
  delta(tick);
  if (message[0] != status_) data_.push_back(message[0]);
  status_ = message[0];
  data_.insert(data_.end(), message.begin() + 1, message.end());
}

void MidiTrackWriter::meta(std::uint32_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
  delta(tick);
  data_.push_back(kMidiMeta);
  data_.push_back(type);
  putVarLen(data_, static_cast<std::uint32_t>(data.size()));
  data_.insert(data_.end(), data.begin(), data.end());
  // Makes the next channel message write its status in full, so the output does not depend on a
  // reader that carries running status across a meta event.
  status_ = 0;
}

// Only the low 24 bits are kept, so the tempo must be at most 16777215. Zero would be refused when
// the file is read back.
void MidiTrackWriter::tempo(std::uint32_t tick, std::uint32_t microsPerBeat) {
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(microsPerBeat >> 16),
                                 static_cast<std::uint8_t>(microsPerBeat >> 8),
                                 static_cast<std::uint8_t>(microsPerBeat)};
  meta(tick, kMidiMetaTempo, bytes);
}

// Has to be the last event of the track, as reading stops at it.
void MidiTrackWriter::endOfTrack(std::uint32_t tick) { meta(tick, kMidiMetaEndOfTrack, {}); }

// Track bytes go out as they stand, without an end event being added, so each track must have been
// ended by the caller. The track count is a 16-bit field.
std::vector<std::uint8_t> writeMidiFile(std::uint16_t format, std::uint16_t division,
                                        const std::vector<MidiTrackWriter>& tracks) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  // The header body is three 16-bit fields, written high byte first like every number in the file.
  put32(out, 6);
  const auto count = static_cast<std::uint16_t>(tracks.size());
  for (std::uint16_t v : {format, count, division}) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  for (const MidiTrackWriter& track : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, static_cast<std::uint32_t>(track.bytes().size()));
    out.insert(out.end(), track.bytes().begin(), track.bytes().end());
  }
  return out;
}

}  // namespace formats
