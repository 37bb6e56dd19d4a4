#include "platform/sound/midi_file.h"

#include <cstring>

namespace pc::sound {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// A variable-length quantity of at most four bytes, within [at, end).
bool readVarLen(const std::uint8_t* data, std::size_t& at, std::size_t end, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const std::uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

std::string checkTrack(const std::uint8_t* data, std::size_t at, std::size_t end) {
  std::uint8_t running = 0;
  while (at < end) {
    std::uint32_t delta = 0;
    if (!readVarLen(data, at, end, delta)) return "bad delta time";
    if (at >= end) return "event missing";
    std::uint8_t status = data[at];
    if (status & 0x80) {
      ++at;
    } else if (running == 0) {
      return "data byte without status";
    } else {
      status = running;
    }
    if (status == 0xFF) {
      if (at >= end) return "meta event cut short";
      const std::uint8_t type = data[at++];
      std::uint32_t length = 0;
      if (!readVarLen(data, at, end, length) || length > end - at) return "meta event cut short";
      if (type == 0x51 && (length != 3 || (data[at] | data[at + 1] | data[at + 2]) == 0)) return "bad tempo";
      at += length;
      running = 0;
      if (type == 0x2F) return {};
    } else if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length = 0;
      if (!readVarLen(data, at, end, length) || length > end - at) return "system exclusive cut short";
      at += length;
      running = 0;
    } else if (status >= 0xF0) {
      return "status not allowed in a file";
    } else {
      const int bytes = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure: one
      for (int i = 0; i < bytes; ++i) {
        if (at >= end || (data[at] & 0x80)) return "channel message cut short";
        ++at;
      }
      running = status;
    }
  }
  return {};  // no end-of-track event: the track ends with its chunk
}

}  // namespace

MidiCheck checkMidiFile(const std::uint8_t* data, std::size_t available) {
  MidiCheck refused;
  if (available < 14 || std::memcmp(data, "MThd", 4) != 0) return refused.problem = "no MIDI header", refused;
  const std::uint32_t headerLength = be32(data + 4);
  const std::uint16_t format = be16(data + 8);
  const std::uint16_t tracks = be16(data + 10);
  const std::uint16_t division = be16(data + 12);
  if (headerLength < 6 || headerLength > available - 8) return refused.problem = "bad header length", refused;
  if (format > 2) return refused.problem = "unknown format", refused;
  if (tracks == 0) return refused.problem = "no tracks", refused;
  if (division == 0 || (division & 0x8000) != 0) return refused.problem = "unsupported time division", refused;
  std::size_t at = 8 + headerLength;
  for (std::uint16_t found = 0; found < tracks;) {
    if (available - at < 8) return refused.problem = "file cut short", refused;
    const std::uint32_t length = be32(data + at + 4);
    if (length > available - at - 8) return refused.problem = "chunk cut short", refused;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      std::string problem = checkTrack(data, at + 8, at + 8 + length);
      if (!problem.empty()) return refused.problem = problem, refused;
      ++found;
    }
    at += 8 + length;  // other chunks are skipped, as readers must
  }
  return MidiCheck{at, {}};
}

}  // namespace pc::sound
