// The one reader of MIDI files: the tracks on one timeline, and the tempo
// map that both drivers' timing rests on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/midi_file.h"

namespace {

using formats::MidiTempoMap;
using formats::MidiTune;
using Bytes = std::vector<std::uint8_t>;

// A file of the given tracks (their events as bytes, end-of-track included
// or not), `division` ticks a beat, with `trailing` bytes after the chunks.
Bytes smf(std::uint16_t division, const std::vector<Bytes>& tracks, std::size_t trailing = 0) {
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks.size()),
             static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
  for (const Bytes& t : tracks) {
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    const auto n = static_cast<std::uint32_t>(t.size());
    for (int shift : {24, 16, 8, 0}) f.push_back(static_cast<std::uint8_t>(n >> shift));
    f.insert(f.end(), t.begin(), t.end());
  }
  f.insert(f.end(), trailing, 0xAA);
  return f;
}

formats::MidiTune read(const Bytes& file) {
  std::string problem;
  const auto tune = formats::readMidiFile(file.data(), file.size(), &problem);
  EXPECT_TRUE(tune) << problem;
  return tune.value_or(formats::MidiTune{});
}

TEST(MidiFileTest, TracksMergeByTickThenTrackAndKeepOnlyWhatPlayersUse) {
  const Bytes first = {
      0x00, 0x90, 60, 100,                    // tick 0
      0x0A, 64, 90,                           // tick 10, running status
      0x00, 0xF0, 0x02, 0x7E, 0xF7,           // system exclusive: read past
      0x00, 0xFF, 0x01, 0x02, 'h', 'i',       // a text: read past
      0x05, 0xC3, 7,                          // tick 15, one data byte
      0x00, 0xFF, 0x2F, 0x00,                 // end of track at 15
      0x00, 0x90, 1, 1,                       // after the end: not read
  };
  const Bytes second = {
      0x0A, 0xFF, 0x51, 0x03, 0x03, 0x0D, 0x40,  // tick 10: 200,000 us a beat
      0x00, 0x80, 60, 0,                         // tick 10, after the first track's
      0x81, 0x00, 0xB0, 7, 50,                   // tick 138; no end-of-track event
  };
  const Bytes file = smf(96, {first, second}, 5);
  const formats::MidiTune tune = read(file);
  struct Want {
    std::uint64_t tick;
    std::uint8_t status, data1, data2;
    std::uint32_t tempo;
  };
  const Want want[] = {
      {0, 0x90, 60, 100, 0}, {10, 0x90, 64, 90, 0}, {10, 0xFF, 0, 0, 200000},
      {10, 0x80, 60, 0, 0},  {15, 0xC3, 7, 0, 0},   {138, 0xB0, 7, 50, 0},
  };
  ASSERT_EQ(tune.events.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& e = tune.events[i];
    EXPECT_EQ(e.tick, want[i].tick) << i;
    EXPECT_EQ(e.status, want[i].status) << i;
    EXPECT_EQ(e.isTempo(), want[i].tempo != 0) << i;
    if (e.isTempo()) EXPECT_EQ(e.microsPerBeat, want[i].tempo) << i;
    else EXPECT_EQ((std::vector<int>{e.data1, e.data2}), (std::vector<int>{want[i].data1, want[i].data2})) << i;
  }
  EXPECT_EQ(tune.lastTick, 138u);
  EXPECT_EQ(tune.division, 96);
  EXPECT_EQ(tune.length, file.size() - 5);  // the bytes after the chunks are not the file's
  EXPECT_EQ(formats::checkMidiFile(file.data(), file.size()).length, tune.length);
}

TEST(MidiFileTest, ARefusedFileGivesTheCheckersReason) {
  const Bytes bad = smf(96, {{0x00, 0x90, 60}});  // a note on cut short
  std::string problem;
  EXPECT_FALSE(formats::readMidiFile(bad.data(), bad.size(), &problem));
  EXPECT_EQ(problem, "channel message cut short");
  EXPECT_EQ(formats::checkMidiFile(bad.data(), bad.size()).problem, problem);
}

// Running status goes on across a meta event (most players take it so) but
// not across a system exclusive.
TEST(MidiFileTest, RunningStatusGoesOnAcrossMetaEvents) {
  const Bytes across = smf(96, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x05, 62, 90}});
  const MidiTune tune = read(across);
  ASSERT_EQ(tune.events.size(), 2u);
  EXPECT_EQ(tune.events[1].tick, 5u);
  EXPECT_EQ(tune.events[1].status, 0x90);
  EXPECT_EQ(tune.events[1].data1, 62);
  EXPECT_EQ(formats::checkMidiFile(across.data(), across.size()).length, across.size());
  const Bytes sysex = smf(96, {{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x05, 62, 90}});
  EXPECT_EQ(formats::checkMidiFile(sysex.data(), sysex.size()).problem, "data byte without status");
}

// A tempo change as a track's bytes: `delta` ticks, then the change.
Bytes tempoAt(std::uint8_t delta, std::uint32_t micros) {
  return {delta, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
          static_cast<std::uint8_t>(micros)};
}

TEST(MidiFileTest, TempoMapIsExactAcrossTempoChanges) {
  struct Case {
    const char* what;
    std::uint16_t division;
    Bytes track;
    std::uint64_t tick;
    std::int64_t micros;
  };
  auto cat = [](Bytes a, const Bytes& b) { return a.insert(a.end(), b.begin(), b.end()), a; };
  const Case cases[] = {
      {"120 bpm until a change", 480, {}, 960, 1000000},
      {"the change holds from its tick", 480, cat(tempoAt(0, 1000000), tempoAt(120, 250000)), 600, 250000 + 250000},
      // A third of a second, then a sixth: whole only if the parts are kept.
      {"parts of a microsecond carry over", 3, cat(tempoAt(0, 1000000), tempoAt(1, 500000)), 2, 500000},
      {"the last change at a tick holds", 1, cat(tempoAt(0, 7), tempoAt(0, 9)), 10, 90},
      {"a tune of years stops at the longest", 1, tempoAt(0, 0xFFFFFF), std::uint64_t{1} << 40,
       formats::MidiTempoMap::kLongestMicros},
  };
  for (const Case& c : cases) {
    const Bytes file = smf(c.division, {c.track});
    const formats::MidiTempoMap map(read(file));
    EXPECT_EQ(map.micros(c.tick), c.micros) << c.what;
    EXPECT_EQ(map.micros(0), 0) << c.what;
  }
}

// The writer's bytes, exactly: delta times as variable-length numbers,
// running status until a meta event, the header and chunk lengths.
TEST(MidiFileTest, TheWriterWritesWhatTheReaderReadsBack) {
  std::vector<formats::MidiTrackWriter> tracks(2);
  tracks[0].tempo(0, 480000);
  tracks[0].endOfTrack(200);
  const Bytes on = {0x91, 60, 100}, off = {0x91, 60, 0}, program = {0xC1, 5};
  tracks[1].channel(0, program);
  tracks[1].channel(0, on);
  tracks[1].channel(200, off);  // running status: the same status byte
  const Bytes name = {'b'};
  tracks[1].meta(200, 0x03, name);
  tracks[1].channel(200, on);  // after a meta event the status is written again
  tracks[1].endOfTrack(200);
  const Bytes file = formats::writeMidiFile(1, 96, tracks);
  EXPECT_EQ(file, smf(96, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00, 0x81, 0x48, 0xFF, 0x2F, 0x00},
                           {0x00, 0xC1, 5, 0x00, 0x91, 60, 100, 0x81, 0x48, 60, 0, 0x00, 0xFF, 0x03, 0x01, 'b', 0x00,
                            0x91, 60, 100, 0x00, 0xFF, 0x2F, 0x00}}));

  const auto all = formats::readMidiTracks(file.data(), file.size());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->format, 1);
  EXPECT_EQ(all->division, 96);
  EXPECT_EQ(all->length, file.size());
  ASSERT_EQ(all->tracks.size(), 2u);
  EXPECT_TRUE(all->tracks[0].ended && all->tracks[1].ended);
  const auto& events = all->tracks[1].events;
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[2].tick, 200u);
  EXPECT_EQ(events[2].data, (Bytes{60, 0}));
  EXPECT_TRUE(events[2].runningStatus);
  EXPECT_EQ(events[3].metaType, 0x03);
  EXPECT_EQ(events[3].data, name);
  EXPECT_FALSE(events[4].runningStatus);
  // A track without its end-of-track event reads, and says so.
  const Bytes open = smf(96, {{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7}});
  const auto unended = formats::readMidiTracks(open.data(), open.size());
  ASSERT_TRUE(unended);
  EXPECT_FALSE(unended->tracks[0].ended);
  EXPECT_EQ(unended->tracks[0].events.back().status, formats::kMidiSystemExclusive);
}

}  // namespace
