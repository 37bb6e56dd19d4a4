#pragma once
// Standard MIDI files: the numbers of their events and controllers, the one
// reader of their tracks, the tempo map that times them, and the writer the
// tools make them with. A corrupt or truncated file is refused instead of
// being played.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formats {

// Channel messages: the high nibble of the status byte, the channel below.
inline constexpr std::uint8_t kMidiNoteOff = 0x80;
inline constexpr std::uint8_t kMidiNoteOn = 0x90;  // velocity 0: a note off
inline constexpr std::uint8_t kMidiKeyPressure = 0xA0;
inline constexpr std::uint8_t kMidiController = 0xB0;
inline constexpr std::uint8_t kMidiProgram = 0xC0;
inline constexpr std::uint8_t kMidiChannelPressure = 0xD0;
inline constexpr std::uint8_t kMidiPitchBend = 0xE0;
inline constexpr std::uint8_t kMidiSystemExclusive = 0xF0;
inline constexpr std::uint8_t kMidiEscape = 0xF7;  // system exclusive continued, or raw bytes
inline constexpr std::uint8_t kMidiMeta = 0xFF;    // in a file only

inline constexpr std::uint8_t midiMessage(std::uint8_t status) { return status & 0xF0; }
inline constexpr int midiChannel(std::uint8_t status) { return status & 0x0F; }

// Meta events.
inline constexpr std::uint8_t kMidiMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMidiMetaTempo = 0x51;  // microseconds a beat, three bytes

// Controllers.
inline constexpr int kMidiDataEntry = 6;
inline constexpr int kMidiVolume = 7;
inline constexpr int kMidiPan = 10;
inline constexpr int kMidiExpression = 11;
inline constexpr int kMidiSustain = 64;  // down from 64
inline constexpr int kMidiRpnLow = 100;
inline constexpr int kMidiRpnHigh = 101;
inline constexpr int kMidiAllSoundOff = 120;
inline constexpr int kMidiResetControllers = 121;
inline constexpr int kMidiAllNotesOff = 123;

inline constexpr int kMidiRpnBendRange = 0;      // registered parameter 0: the pitch bend range
inline constexpr int kMidiRpnNone = 0x3FFF;      // none selected
inline constexpr int kMidiBendCentre = 8192;     // no bend
inline constexpr int kMidiPercussionChannel = 9;  // channel 10
inline constexpr std::uint32_t kMidiDefaultTempo = 500000;  // 120 beats a minute

struct MidiCheck {
  std::size_t length = 0;  // bytes of the file by its own chunks; 0 when refused
  std::string problem;     // why it was refused
};

// Looks at no more than `available` bytes: the header, every track's events.
MidiCheck checkMidiFile(const std::uint8_t* data, std::size_t available);

// What a player needs of a file: its channel messages and tempo changes on
// one timeline. System exclusive and the other meta events are read past.
struct MidiEvent {
  std::uint64_t tick = 0;  // from the file's start
  std::uint8_t status = 0;  // a channel message's, or kMidiMeta: a tempo change
  std::uint8_t data1 = 0, data2 = 0;
  std::uint32_t microsPerBeat = 0;  // of a tempo change
  bool isTempo() const { return status == kMidiMeta; }
};

struct MidiTune {
  std::uint16_t division = 0;  // ticks a beat
  std::size_t length = 0;      // bytes of the file by its own chunks
  // By tick, then track, then order within the track.
  std::vector<MidiEvent> events;
  std::uint64_t lastTick = 0;  // of the track that ends last
};

// The file read whole, after the same checks as checkMidiFile; nullopt (the
// reason in `problem`) for a file that is refused.
std::optional<MidiTune> readMidiFile(const std::uint8_t* data, std::size_t available, std::string* problem = nullptr);

// Every event of every track as the file has it, for the tools and tests:
// after the same checks, the tracks in file order, meta and system
// exclusive events with their bytes.
struct MidiTrackEvent {
  std::uint64_t tick = 0;  // from the track's start
  std::uint8_t status = 0;  // a channel message's, kMidiMeta, kMidiSystemExclusive or kMidiEscape
  std::uint8_t metaType = 0;
  std::vector<std::uint8_t> data;  // a channel message's data bytes, or the event's
  bool runningStatus = false;      // a channel message that reused the status before it
};

struct MidiTrack {
  std::vector<MidiTrackEvent> events;
  bool ended = false;  // by an end-of-track event (what follows it in the chunk is not read)
};

struct MidiFile {
  std::uint16_t format = 0;
  std::uint16_t division = 0;
  std::size_t length = 0;
  std::vector<MidiTrack> tracks;
};

std::optional<MidiFile> readMidiTracks(const std::uint8_t* data, std::size_t available, std::string* problem = nullptr);

// Ticks as microseconds from the tune's start, by its tempo changes (120
// beats a minute until the first), exact to the microsecond below.
class MidiTempoMap {
 public:
  // Long enough for any tune; later ticks all map to it.
  static constexpr std::int64_t kLongestMicros = std::int64_t{1} << 40;  // about 12 days

  explicit MidiTempoMap(const MidiTune& tune);
  std::int64_t micros(std::uint64_t tick) const;  // at most kLongestMicros

 private:
  struct Span {
    std::uint64_t tick;           // where its tempo starts
    std::uint32_t microsPerBeat;
    std::int64_t micros;          // whole microseconds at `tick`
    std::uint64_t remainder;      // and the part of one, times the division
  };
  std::uint16_t division_;
  std::vector<Span> spans_;
};

// One track's events as bytes, in the order given (ticks never run
// backwards): a delta time before each, running status for channel
// messages; a meta or system exclusive event cancels it.
class MidiTrackWriter {
 public:
  // `message`: the status byte, then its data bytes.
  void channel(std::uint32_t tick, std::span<const std::uint8_t> message);
  void meta(std::uint32_t tick, std::uint8_t type, std::span<const std::uint8_t> data);
  void tempo(std::uint32_t tick, std::uint32_t microsPerBeat);
  void endOfTrack(std::uint32_t tick);
  const std::vector<std::uint8_t>& bytes() const { return data_; }

 private:
  void delta(std::uint32_t tick);
  std::vector<std::uint8_t> data_;
  std::uint32_t last_ = 0;
  std::uint8_t status_ = 0;
};

// The file: its header (`format`, the number of tracks, `division` ticks a
// beat), then a chunk for each track.
std::vector<std::uint8_t> writeMidiFile(std::uint16_t format, std::uint16_t division,
                                        const std::vector<MidiTrackWriter>& tracks);

}  // namespace formats
