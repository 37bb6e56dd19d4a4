// The files of the built game directory, loaded the way the game loads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "formats/midi_file.h"
#include "options/options_file.h"
#include "platform/errors.h"
#include "tests/assets/data_fixture.h"
#include "tools/datakit/pngio.h"

namespace data_test {
namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint8_t screenAt(int x, int y) {
  return pc::screenState().framebuffer[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
}

struct SpriteView {
  int width, height;
  const pc::SpriteBuffer& buffer;
  std::uint8_t at(int x, int y) const { return buffer.bytes[4 + static_cast<std::size_t>(y * width + x)]; }
};

SpriteView view(const pc::SpriteBuffer& b) {
  return {(b.bytes[0] | b.bytes[1] << 8) / 8, b.bytes[2] | b.bytes[3] << 8, b};
}

using ShippedFiles = DataTest;

TEST_F(ShippedFiles, PicturesFillTheWholeScreen) {
  for (const char* name : {"alku2.joo", "base.joo", "rip.joo"}) {
    SCOPED_TRACE(name);
    ship(name);
    const auto raw = bytesOf(name);
    ASSERT_EQ(raw.size(), 7u + 64000u);
    EXPECT_EQ(raw[0], 0xFD);
    EXPECT_EQ(raw[5] | raw[6] << 8, 64000);
    pc::setScreenMode(13);
    pc::loadBlockImage(name, pc::kVideoMemory);
    const auto& fb = pc::screenState().framebuffer;
    EXPECT_TRUE(std::equal(fb.begin(), fb.end(), raw.begin() + 7));
    const std::set<std::uint8_t> colours(fb.begin(), fb.end());
    EXPECT_GE(colours.size(), 16u) << "a picture, not a blank";
  }
}

TEST_F(ShippedFiles, GameOverTextHasACalmBlackBand) {
  ship("rip.joo");
  pc::loadBlockImage("rip.joo", pc::kVideoMemory);
  // "Game Over" covers x 112-183, y 176-183; a margin round it stays black.
  for (int y = 170; y <= 189; ++y) {
    for (int x = 104; x <= 191; ++x) ASSERT_EQ(screenAt(x, y), 0) << x << "," << y;
  }
}

TEST_F(ShippedFiles, LaunchBaseLeavesTheShipsPathBlack) {
  ship("base.joo");
  pc::loadBlockImage("base.joo", pc::kVideoMemory);
  // The ship (10x5 at 200,19) rises to y 12 and slides right; erase lines
  // black out x 199-210 from y 12 to 24 and x 199-319 from y 11 to 17.
  // Any detail there would be cut by the animation.
  for (int y = 11; y <= 24; ++y) {
    for (int x = 199; x <= 210; ++x) ASSERT_EQ(screenAt(x, y), 0) << x << "," << y;
  }
  for (int y = 11; y <= 17; ++y) {
    for (int x = 199; x <= 319; ++x) ASSERT_EQ(screenAt(x, y), 0) << x << "," << y;
  }
  // and the pad the ship stands on is right below it
  int pad = 0;
  for (int x = 199; x <= 210; ++x) pad += screenAt(x, 25) != 0;
  EXPECT_EQ(pad, 12);
}

struct ShipCase {
  const char* file;
  int shipWidth, shipHeight, gunOffsetX, gunOffsetY;
};

TEST_F(ShippedFiles, ShipsFitTheirBoxesAndFireFromTheirGuns) {
  const ShipCase ships[] = {
      {"alus1.dat", 10, 5, 5, 4},  {"alus2.dat", 9, 4, 5, -1},  {"alus3.dat", 8, 5, 5, 2},
      {"alus4.dat", 17, 9, 2, 0},  {"alus5.dat", 11, 13, 8, 1}, {"alus6.dat", 20, 11, 18, 9},
      {"alus7.dat", 17, 5, 17, 2}, {"alus8.dat", 17, 5, 17, 2},
  };
  std::set<std::vector<std::uint8_t>> pictures;
  for (const ShipCase& s : ships) {
    SCOPED_TRACE(s.file);
    ship(s.file);
    pc::SpriteBuffer buffer;
    pc::loadBlockImage(s.file, buffer);
    const SpriteView v = view(buffer);
    EXPECT_EQ(buffer.loaded, 4u + static_cast<std::size_t>(v.width * v.height));
    EXPECT_LE(buffer.loaded, pc::kSpriteBufferSize);
    // The launch rise erases only the row below shipHeight rows; in play a
    // ship moving left one pixel erases up to shipWidth columns of its old
    // picture (see MovingSpritesLeaveNothingBehind).
    EXPECT_GE(v.width, 1);
    EXPECT_LE(v.width, s.shipWidth);
    EXPECT_GE(v.height, 1);
    EXPECT_LE(v.height, s.shipHeight);
    // A gun above the sprite sits on its top edge; a gun just past the nose
    // fires from the nose.
    const int gx = std::min(s.gunOffsetX, v.width - 1), gy = std::max(0, s.gunOffsetY);
    ASSERT_LT(gx, v.width);
    ASSERT_LT(gy, v.height);
    EXPECT_NE(v.at(gx, gy), 0) << "no muzzle pixel at the gun point";
    pictures.insert({buffer.bytes.begin(), buffer.bytes.begin() + static_cast<std::ptrdiff_t>(buffer.loaded)});
  }
  EXPECT_EQ(pictures.size(), 8u) << "every ship type looks different";
}

TEST_F(ShippedFiles, EnemyAndPanelFitWhereTheGameDrawsThem) {
  struct Case {
    const char* file;
    int maxWidth, maxHeight;
  };
  for (const Case& c : {Case{"viha.dat", 10, 7}, Case{"ktaateks.dat", 115, 9}}) {
    SCOPED_TRACE(c.file);
    ship(c.file);
    pc::SpriteBuffer buffer;
    pc::loadBlockImage(c.file, buffer);
    const SpriteView v = view(buffer);
    EXPECT_EQ(buffer.loaded, 4u + static_cast<std::size_t>(v.width * v.height));
    EXPECT_GE(v.width, 1);
    EXPECT_LE(v.width, c.maxWidth);
    EXPECT_GE(v.height, 1);
    EXPECT_LE(v.height, c.maxHeight);
  }
}

// The game erases a moving sprite only by clearing its box at the new place
// before putting it there with exclusive-or: a ship's box reaches one pixel
// above and left and shipWidth / shipHeight right and below; an enemy's one
// above and left, 9 + speedFactor right and 7 below. Whatever the picture
// leaves outside that box after a one-pixel step stays on the screen as a
// trail.
TEST_F(ShippedFiles, MovingSpritesLeaveNothingBehind) {
  struct Mover {
    const char* file;
    int right, below;  // the erase box's reach from the corner
  };
  const Mover movers[] = {
      {"alus1.dat", 10, 5},  {"alus2.dat", 9, 4},  {"alus3.dat", 8, 5},  {"alus4.dat", 17, 9},
      {"alus5.dat", 11, 13}, {"alus6.dat", 20, 11}, {"alus7.dat", 17, 5}, {"alus8.dat", 17, 5},
      {"viha.dat", 10, 7},  // speedFactor 1
      {"viha.dat", 11, 7},  // speedFactor 2
  };
  const std::array<std::array<int, 2>, 4> steps = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
  for (const Mover& m : movers) {
    ship(m.file);
    pc::SpriteBuffer buffer;
    pc::loadBlockImage(m.file, buffer);
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(m.file) + " step " + std::to_string(step[0]) + "," + std::to_string(step[1]));
      pc::setScreenMode(13);
      const int x = 100, y = 100, nx = x + step[0], ny = y + step[1];
      pc::fillBox(x - 1, y - 1, x + m.right, y + m.below, 0);
      pc::putSprite(x, y, buffer, pc::PutAction::Xor);
      pc::fillBox(nx - 1, ny - 1, nx + m.right, ny + m.below, 0);
      pc::putSprite(nx, ny, buffer, pc::PutAction::Xor);
      pc::fillBox(nx - 1, ny - 1, nx + m.right, ny + m.below, 0);  // what is left is a trail
      int trail = 0;
      for (const std::uint8_t pixel : pc::screenState().framebuffer) trail += pixel != 0;
      EXPECT_EQ(trail, 0);
    }
  }
}

// Editing a shipped file as a PNG and converting it back changes nothing:
// the data use no second index of a colour (black 16 or 248-255, white 31).
TEST_F(ShippedFiles, SurviveARoundTripThroughPng) {
  const auto& palette = datakit::defaultPalette();
  for (const char* name : {"alku2.joo", "base.joo", "rip.joo", "alus1.dat", "alus2.dat", "alus3.dat", "alus4.dat",
                           "alus5.dat", "alus6.dat", "alus7.dat", "alus8.dat", "viha.dat", "ktaateks.dat"}) {
    SCOPED_TRACE(name);
    const auto block = datakit::readBlockImageFile((std::filesystem::path(PC_GAME_DIR) / name).string());
    const bool picture = block.segment == 0xA000;
    const auto image = picture ? datakit::pictureFromBlock(block, name) : datakit::spriteFromBlock(block, name);
    datakit::writePng("edit.png", image, palette);
    const auto png = datakit::readPng("edit.png");
    const auto back = datakit::mapToPalette(png.width, png.height, png.rgba, palette);
    EXPECT_TRUE(back.pixels == image.pixels);
  }
}

TEST_F(ShippedFiles, OptionsFileGivesTheShippedChoices) {
  const std::filesystem::path source = std::filesystem::path(PC_SOURCE_DIR) / "assets" / "options.dat";
  const auto raw = bytesOf(source);
  std::filesystem::copy_file(source, "options.dat");
  int lines = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n') {
      ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "line " << lines + 1 << " does not end in CR LF";
      ++lines;
    }
  }
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(raw.back(), '\n');

  pc::openTextInput("options.dat", 1);
  std::vector<std::string> fields;
  for (int i = 0; i < 12; ++i) fields.push_back(pc::readField(1));
  const std::vector<std::string> values = {fields[1], fields[3], fields[5], fields[7], fields[9], fields[11]};
  EXPECT_EQ(values, (std::vector<std::string>{"on", "on", "alus1.dat", "normaali", "1", "0"}));
  for (int i = 0; i < 12; i += 2) EXPECT_GT(fields[static_cast<std::size_t>(i)].size(), 10u) << "label " << i / 2 + 1;
  try {
    pc::readField(1);
    ADD_FAILURE() << "a thirteenth field";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.text(), pc::errors::kInputPastEnd);
  }
  pc::closeFile(1);
  // What each program keeps, read the way each reads it: the game eight
  // fields, the launcher twelve.
  EXPECT_EQ(options::readOptionsFile(8), (std::vector<std::string>{"on", "on", "alus1.dat", "normaali"}));
  EXPECT_EQ(options::readOptionsFile(12), (std::vector<std::string>{"on", "on", "alus1.dat", "normaali", "1", "0"}));
}

TEST(ShippedTune, IsALoopingStandardMidiFile) {
  const auto bytes = bytesOf(std::filesystem::path(PC_GAME_DIR) / "MENUMUSA.MID");
  ASSERT_FALSE(bytes.empty());
  const std::optional<formats::MidiFile> file = formats::readMidiTracks(bytes.data(), bytes.size());
  ASSERT_TRUE(file);
  const formats::MidiFile& midi = *file;
  EXPECT_EQ(midi.format, 1);
  ASSERT_GT(midi.division, 0);
  ASSERT_GE(midi.tracks.size(), 2u);

  int beatsPerBar = 4, beatUnitLog = 2, runningStatus = 0;
  for (const formats::MidiTrackEvent& e : midi.tracks[0].events) {
    if (e.status == 0xFF && e.metaType == 0x58) {
      beatsPerBar = e.data.at(0);
      beatUnitLog = e.data.at(1);
    }
  }
  const std::uint32_t bar = static_cast<std::uint32_t>(midi.division * 4 * beatsPerBar >> beatUnitLog);
  const std::uint64_t end = midi.tracks[0].events.back().tick;

  std::set<int> channelsWithNotes, channelsWithPrograms;
  bool startsAtOnce = false, lastBarSounds = false;
  for (std::size_t t = 0; t < midi.tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    const formats::MidiTrack& track = midi.tracks[t];
    runningStatus += static_cast<int>(std::count_if(track.events.begin(), track.events.end(),
                                                    [](const formats::MidiTrackEvent& e) { return e.runningStatus; }));
    ASSERT_FALSE(track.events.empty());
    EXPECT_TRUE(track.ended);
    EXPECT_EQ(track.events.back().metaType, 0x2F);
    EXPECT_EQ(track.events.back().tick, end) << "every track ends on the loop point";
    std::map<std::pair<int, int>, int> sounding;
    for (const formats::MidiTrackEvent& e : track.events) {
      const int kind = e.status & 0xF0, channel = e.status & 0x0F;
      if (e.status == 0xFF) continue;
      if (kind == 0xC0) channelsWithPrograms.insert(channel);
      const bool on = kind == 0x90 && e.data[1] > 0;
      const bool off = kind == 0x80 || (kind == 0x90 && e.data[1] == 0);
      if (on) {
        channelsWithNotes.insert(channel);
        ++sounding[{channel, e.data[0]}];
        startsAtOnce |= e.tick == 0;
        lastBarSounds |= e.tick >= end - bar;
      }
      if (off) {
        auto& n = sounding[{channel, e.data[0]}];
        ASSERT_GT(n, 0) << "a note ends that never started";
        --n;
      }
    }
    for (const auto& [note, n] : sounding) EXPECT_EQ(n, 0) << "note " << note.second << " hangs";
  }
  EXPECT_GT(runningStatus, 0);
  EXPECT_EQ(end % bar, 0u) << "the loop point is a bar line";
  const double seconds =
      static_cast<double>(formats::MidiTempoMap(*formats::readMidiFile(bytes.data(), bytes.size())).micros(end)) / 1e6;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 120.0);
  EXPECT_TRUE(startsAtOnce) << "no silence at the loop's start";
  EXPECT_TRUE(lastBarSounds) << "no silence at the loop's end";
  EXPECT_TRUE(channelsWithNotes.count(9)) << "drums on channel 10";
  EXPECT_GE(channelsWithNotes.size(), 4u) << "drums, bass, harmony and a lead";
  for (int channel : channelsWithNotes) {
    if (channel != 9) {
      EXPECT_TRUE(channelsWithPrograms.count(channel)) << "channel " << channel + 1 << " has no program";
    }
  }
}

}  // namespace
}  // namespace data_test
