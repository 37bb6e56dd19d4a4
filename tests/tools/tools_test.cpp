// The data tools' own code: block images, palette mapping, PNG round trips,
// the sprite compiler and the score reader.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "formats/midi_file.h"
#include "tools/datakit/blockimage.h"
#include "tools/datakit/palette.h"
#include "tools/datakit/pngio.h"
#include "tools/datakit/spritetext.h"
#include "tools/midiscore/score.h"
#include "tools/midiscore/smf.h"

namespace data_test {
namespace {

using datakit::DataError;
using datakit::IndexedImage;

// Returns the message of the std::exception that f throws, or an empty string when it throws
// nothing. A search for a text in the empty string finds nothing, so a case that does not throw
// fails its test without a separate check.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// PngRoundTrip and ToolRuns below are aliases of this fixture. The current directory stays as it
// is, so tests must build names with path() to keep their files inside the directory that TearDown
// removes.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "data-tools-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp replaces the XXXXXX within the string itself, so the real name can be taken only
    // after the call.
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST(BlockImage, HeaderFieldsSurviveAndShortFilesAreRefused) {
  datakit::BlockImage image;
  image.segment = 0xA000;
  image.offset = 0x0010;
  image.block = {1, 2, 3};
  const auto bytes = datakit::serialiseBlockImage(image);
  // The header is seven bytes: FDh, then segment, offset and length as 16-bit words, low byte
  // first. A000h becomes 00 A0, 0010h becomes 10 00 and the length 3 becomes 3 0; the block
  // follows unchanged.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFD, 0x00, 0xA0, 0x10, 0x00, 3, 0, 1, 2, 3}));
  const auto back = datakit::parseBlockImage(bytes, "x");
  EXPECT_EQ(back.segment, 0xA000);
  EXPECT_EQ(back.offset, 0x0010);
  EXPECT_EQ(back.block, image.block);

  // The second entry has six bytes, one short of a header; the third has a whole header that
  // announces 4 bytes with 3 behind it.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* message;
  } bad[] = {
      {{}, "too short"},
      {{0xFD, 0, 0, 0, 0, 3}, "too short"},
      {{0xFD, 0, 0, 0, 0, 4, 0, 1, 2, 3}, "promises 4 bytes but only 3"},
  };
  for (const auto& b : bad) {
    const std::string error = errorOf([&] { datakit::parseBlockImage(b.bytes, "f.dat"); });
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    // rfind from position 0 can match only at the very start, so the message must begin with the
    // name given to the parser.
    EXPECT_EQ(error.rfind("f.dat", 0), 0u) << error;
  }
}

TEST(BlockImage, SpriteArraysAreCheckedBothWays) {
  IndexedImage sprite(3, 2);
  sprite.pixels = {1, 2, 3, 4, 5, 6};
  const auto block = datakit::spriteBlock(sprite);
  // The block starts with the width in bits and the height in rows, both low byte first, then the
  // pixels row by row: 3 pixels * 8 = 24, height 2.
  EXPECT_EQ(block.block, (std::vector<std::uint8_t>{24, 0, 2, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(datakit::spriteFromBlock(block, "s").pixels, sprite.pixels);

  // 50 x 54 needs 2704 bytes: one sprite buffer holds 2700.
  EXPECT_NE(errorOf([] { datakit::spriteBlock(IndexedImage(50, 54)); }).find("2700"), std::string::npos);
  // One row fewer makes 4 + 50 * 53 = 2654 bytes, which fits.
  EXPECT_NO_THROW(datakit::spriteBlock(IndexedImage(50, 53)));

  datakit::BlockImage odd;
  odd.block = {20, 0, 1, 0, 0, 0};  // 20 bits: not whole pixels
  EXPECT_NE(errorOf([&] { datakit::spriteFromBlock(odd, "s"); }).find("whole number"), std::string::npos);
  datakit::BlockImage shortBlock;
  // With the 4 bytes of width and height that makes 8; this block has 7.
  shortBlock.block = {16, 0, 2, 0, 9, 9, 9};  // 2 x 2 needs 4 pixels
  EXPECT_NE(errorOf([&] { datakit::spriteFromBlock(shortBlock, "s"); }).find("needs 8 bytes"), std::string::npos);
}

TEST(Palette, NearestEntryWithTheLowestIndexOnTies) {
  const auto& palette = datakit::defaultPalette();
  const struct {
    datakit::Rgb8 colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 0},        // also entries 16 and 248-255
      {{255, 255, 255}, 15},  // also entry 31
      {{4, 3, 5}, 0},
      {{255, 0, 0}, 40},
      {{170, 0, 0}, 4},
      {{0, 0, 115}, 104},     // (0, 0, 28) widened
      {{250, 250, 70}, 14},   // nearest to (63, 63, 21)
      {{130, 130, 130}, 25},  // grey 32 of 63 is 129 on 8 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(datakit::nearestIndex(palette, c.colour), c.index)
        << int{c.colour[0]} << "," << int{c.colour[1]} << "," << int{c.colour[2]};
  }
  // Transparent pixels are colour 0 whatever their colour.
  const auto image = datakit::mapToPalette(2, 1, {255, 255, 255, 0, 255, 255, 255, 255}, palette);
  // Both pixels are white. The first has alpha 0 and becomes 0, the second has alpha 255 and
  // becomes 15.
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 15}));
}

// A truecolour PNG whose pixels are default-palette colours, every entry.
void writeTruecolourPng(const std::string& path, int width, int height) {
  const auto& palette = datakit::defaultPalette();
  std::vector<std::uint8_t> rgb;
  // 7 and 256 share no factor, so any 256 pixels in a row use each palette entry once. The 320 x
  // 200 image therefore shows all of them, the 13 x 7 one 91 different entries.
  for (int i = 0; i < width * height; ++i) {
    const auto c = datakit::toRgb8(palette[static_cast<std::size_t>((i * 7) % 256)]);
    rgb.insert(rgb.end(), c.begin(), c.end());
  }
  png_image png;
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that the rows are tightly packed. A failed ASSERT returns
  // from this helper only; the calling test goes on.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) << png.message;
}

using PngRoundTrip = TempDir;

TEST_F(PngRoundTrip, DefaultPaletteColoursComeBackExactly) {
  const auto& palette = datakit::defaultPalette();
  for (const auto& [w, h] : {std::pair{320, 200}, std::pair{13, 7}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    writeTruecolourPng(path("in.png"), w, h);
    const auto in = datakit::readPng(path("in.png"));
    const auto indexed = datakit::mapToPalette(in.width, in.height, in.rgba, palette);
    // The larger size takes the picture path and the smaller one the sprite path, so one loop
    // covers both block kinds.
    const bool picture = w == 320;
    datakit::writeBlockImageFile(path("x.blk"), picture ? datakit::pictureBlock(indexed) : datakit::spriteBlock(indexed));
    const auto block = datakit::readBlockImageFile(path("x.blk"));
    EXPECT_EQ(block.segment, picture ? 0xA000 : 0x0000);
    const auto back = picture ? datakit::pictureFromBlock(block, "x") : datakit::spriteFromBlock(block, "x");
    datakit::writePng(path("out.png"), back, palette);
    const auto out = datakit::readPng(path("out.png"));
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    // Colours are compared, not indices: entry 16 is black like entry 0, so it comes back as 0
    // with the same colour.
    EXPECT_TRUE(out.rgba == in.rgba);
  }
}

TEST_F(PngRoundTrip, ScaledPreviewRepeatsEachPixel) {
  IndexedImage image(2, 1);
  image.pixels = {12, 1};
  datakit::writePng(path("big.png"), image, datakit::defaultPalette(), 3);
  const auto big = datakit::readPng(path("big.png"));
  // The sizes are asserted because the mapping below takes the pixels as 6 x 3.
  ASSERT_EQ(big.width, 6);
  ASSERT_EQ(big.height, 3);
  const auto mapped = datakit::mapToPalette(6, 3, big.rgba, datakit::defaultPalette());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(mapped.at(x, y), x < 3 ? 12 : 1);
  }
}

TEST_F(PngRoundTrip, UnreadableInputIsReportedAndLeavesNoOutput) {
  { std::ofstream(path("bad.png")) << "not a png"; }
  EXPECT_NE(errorOf([&] { datakit::readPng(path("bad.png")); }).find("bad.png"), std::string::npos);
  EXPECT_NE(errorOf([&] { datakit::readBlockImageFile(path("missing.dat")); }).find("missing.dat"), std::string::npos);
  // Writing into a missing directory fails without leaving a partial file.
  EXPECT_FALSE(errorOf([&] { datakit::writeBlockImageFile(path("no/such/x.dat"), {}); }).empty());
  // Looking for the top directory also shows that no part of the missing path was created.
  EXPECT_FALSE(std::filesystem::exists(path("no")));
}

TEST(SpriteText, LegendAndRowsMakeTheSprite) {
  // The first blank line after the legend entries starts the rows. Comments may stand in both
  // parts, spaces around a line or an equals sign do not count, and a blank line at the end is
  // accepted.
  const auto sprite = datakit::parseSpriteText(
      "# a comment\n"
      ". = 0\n"
      "R = 12\n"
      "  w=15  \n"
      "\n"
      "R..w\n"
      "# inside the rows\n"
      ".RRw   \n"
      "\n",
      "t.txt");
  EXPECT_EQ(sprite.width, 4);
  EXPECT_EQ(sprite.height, 2);
  EXPECT_EQ(sprite.pixels, (std::vector<std::uint8_t>{12, 0, 0, 15, 0, 12, 12, 15}));
}

TEST(SpriteText, MistakesNameTheirPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {". = 0\n\n..\n.x\n", "t.txt:4:2: 'x' is not in the legend"},
      {". = 0\n\n...\n..\n", "t.txt:4: row is 2 pixels wide, the first row 3"},
      {". = 0\n. = 1\n\n.\n", "t.txt:2: '.' is in the legend twice"},
      {". = 256\n\n.\n", "t.txt:1: colour index must be a whole number 0-255"},
      {". = 0\nR 12\n\n.\n", "t.txt:2: legend line must read"},
      {". = 0\n\n.\n\n.\n", "t.txt:4: blank line inside the picture"},
      {". = 0\n\n", "no picture rows"},
      {"", "no legend"},
  };
  for (const auto& c : cases) {
    const std::string error = errorOf([&] { datakit::parseSpriteText(c.text, "t.txt"); });
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

using ToolRuns = TempDir;

// The built tools themselves: what they write, and that a refused input
// leaves no output behind.
TEST_F(ToolRuns, CompileAndConvertOrRefuseCleanly) {
  { std::ofstream(path("ship.txt")) << ". = 0\nR = 12\n\n.R\nRR\nR.\n"; }
  // Each run overwrites err.txt, so a message must be read before the next command. The result is
  // the raw status from std::system, which is why it is only compared with 0.
  auto run = [&](const std::string& command) {
    return std::system((command + " 2>" + path("err.txt")).c_str());
  };
  const std::string spritec = PC_SPRITEC, png2block = PC_PNG2BLOCK;
  ASSERT_EQ(run(spritec + " --max 2 3 " + path("ship.txt") + " " + path("ship.dat")), 0);
  const auto block = datakit::readBlockImageFile(path("ship.dat"));
  // Two pixels are 16 bits, and there are 3 rows: .R gives 0 12, RR gives 12 12, R. gives 12 0.
  EXPECT_EQ(block.block, (std::vector<std::uint8_t>{16, 0, 3, 0, 0, 12, 12, 12, 12, 0}));

  EXPECT_NE(run(spritec + " --max 2 2 " + path("ship.txt") + " " + path("tall.dat")), 0);
  EXPECT_FALSE(std::filesystem::exists(path("tall.dat")));
  std::ifstream err(path("err.txt"));
  const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("sprite is 2x3, its box is at most 2x2"), std::string::npos) << message;

  { std::ofstream(path("junk.png")) << "junk"; }
  EXPECT_NE(run(png2block + " " + path("junk.png") + " " + path("junk.dat")), 0);
  EXPECT_FALSE(std::filesystem::exists(path("junk.dat")));
}

TEST(Score, NotesBecomeTimedEvents) {
  // Ticks run at 480 to a quarter: 480 for C4, 240 for the chord, 240 for the rest and 960 for F#4
  // make one bar of 1920. Played twice that is 3840 ticks, or 4 seconds at 120 beats a minute.
  const auto score = midiscore::parseScore(
      "tempo 120\n"
      "pattern p { C4:4 [E4 G4]:8 r:8 F#4:2 | }\n"
      "track \"t\" { channel 3 program 5 velocity 90 play p x2 }\n",
      "s");
  ASSERT_EQ(score.tracks.size(), 1u);
  EXPECT_EQ(score.length, 2u * 1920u);
  EXPECT_DOUBLE_EQ(score.seconds(), 4.0);
  const auto bytes = midiscore::writeSmf(score);
  const auto midi = formats::readMidiTracks(bytes.data(), bytes.size());
  ASSERT_TRUE(midi);
  ASSERT_EQ(midi->tracks.size(), 2u);
  std::vector<std::tuple<std::uint64_t, int, int, int>> ons;  // tick, status, note, velocity
  for (const auto& e : midi->tracks[1].events) {
    // In MIDI a note-on with velocity 0 means note-off, so those are left out. Four notes in the
    // pattern, played twice, leave 8.
    if ((e.status & 0xF0) == 0x90 && e.data[1] > 0) ons.emplace_back(e.tick, e.status, e.data[0], e.data[1]);
  }
  ASSERT_EQ(ons.size(), 8u);
  // Channels count from 1 in the score but from 0 in the status byte, so channel 3 gives 0x92.
  EXPECT_EQ(ons[0], std::make_tuple(0ull, 0x92, 60, 90));
  EXPECT_EQ(ons[1], std::make_tuple(480ull, 0x92, 64, 90));
  EXPECT_EQ(ons[2], std::make_tuple(480ull, 0x92, 67, 90));
  EXPECT_EQ(ons[3], std::make_tuple(960ull, 0x92, 66, 90));
  EXPECT_EQ(std::get<0>(ons[4]), 1920u);
}

// Only part of each message is matched, so entries without an "s:" prefix check the wording but
// not the line. A note without a length keeps the previous one: C4:4 D4 E4 is three quarters, 1440
// ticks.
TEST(Score, MistakesNameTheirLine) {
  // The last entries each meet a different limit. Five nested repeats make 64^5 rounds with no
  // notes in them, so neither events nor ticks could stop them. Three make 262144 notes: as 64ths
  // they pass 200000 events, and as whole notes they reach 503316480 ticks, more than the
  // 268435455 a MIDI delta time can express. The pattern that plays itself is stopped by the depth
  // limit of 16.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"track a { channel 1 C4:4 D4 E4 | }", "s:1: bar line falls 1440 ticks into bar 1"},
      {"track a { channel 1 C4:1 | }\ntrack b { channel 2 C4:1 | C4 | }", "s:1: track \"a\" is 1 bars long, the longest 2"},
      {"track a { channel 1 C4:2 }", "ends inside a bar"},
      {"track a { C4:1 }", "set the track's channel before its first note"},
      {"track a {\n channel 1 H4:1 }", "s:2: 'H4' is neither a note, a drum nor a rest"},
      {"track a { channel 1 C4:3 }", "length must be 1, 2, 4, 8, 16, 32 or 64"},
      {"track a { channel 1 play nothing }", "no pattern named 'nothing'"},
      {"pattern p { play p }\ntrack a { channel 1 play p }", "nested more than 16 deep"},
      {"track a { channel 17 }", "channel must be a whole number from 1 to 16"},
      {"track a { channel 1 C4:1 ", "'{' without its '}'"},
      {"pattern p { repeat 64 { repeat 64 { repeat 64 { repeat 64 { repeat 64 { } } } } } }\n"
       "track a { channel 1 play p }",
       "far too much music"},
      {"track a { channel 1 repeat 64 { repeat 64 { repeat 64 { C4:64 } } } }", "more than 200000 events"},
      {"track a { channel 1 repeat 64 { repeat 64 { repeat 64 { C4:1 } } } }", "longer than a MIDI file can hold"},
  };
  for (const auto& c : cases) {
    const std::string error = errorOf([&] { midiscore::parseScore(c.text, "s"); });
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

}  // namespace
}  // namespace data_test
