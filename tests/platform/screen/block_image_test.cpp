/*
 * Writes small block-image files into the test's directory, loads them into video memory or a
 * sprite buffer, and checks the bytes that arrive. The fixture repaints the screen in colour 9
 * before each test, so pixels a load left alone can be told from loaded ones. Failing loads are
 * caught as a text and a place, and the destination is then compared with its state before the
 * call.
 */
#include <string>

#include "tests/platform/pc_fixture.h"

namespace pc::test {
namespace {

// A block-image file: type, segment A000h, offset 0, the length field, then
// `present` block bytes counting up from `first`.
std::string blockFile(std::uint8_t type, std::size_t length, std::size_t present, std::uint8_t first = 1) {
  std::string f;
  f += static_cast<char>(type);
  // The length 4 has to be given: the bytes begin with a zero, at which a string made from the
  // bare pointer would end.
  f += std::string("\x00\xA0\x00\x00", 4);
  // Low byte first: 1000 is 03E8h, stored as E8 03. The field follows `length`, not `present`, so
  // a file can promise more bytes than it holds.
  f += static_cast<char>(length & 0xFF);
  f += static_cast<char>(length >> 8);
  for (std::size_t i = 0; i < present; ++i) f += static_cast<char>(static_cast<std::uint8_t>(first + i));
  return f;
}

class BlockImageTest : public PcDirTest {
 protected:
  void SetUp() override {
    PcDirTest::SetUp();
    fillBox(0, 0, 319, 199, 9);
    setPaletteColour(5, 1);
  }
};

TEST_F(BlockImageTest, BlockFillsTheScreenFromItsFirstByteWhateverItsType) {
  writeFile("rip.joo", blockFile(0x00, 1000, 1000));
  const auto palette = screenState().palette;
  loadBlockImage("RIP.JOO", kVideoMemory);
  const auto& fb = screenState().framebuffer;
  EXPECT_EQ(fb[0], 1);
  EXPECT_EQ(fb[999], static_cast<std::uint8_t>(1 + 999));
  EXPECT_EQ(fb[1000], 9);  // a shorter block leaves the rest
  EXPECT_EQ(screenState().palette, palette);

  writeFile("full.joo", blockFile(0xFD, 64000, 64000, 0));
  loadBlockImage("full.joo", kVideoMemory);
  // `fb` refers to the live framebuffer, so it shows the second load too. 64000 is 250 * 256, so
  // the last byte is 255.
  EXPECT_EQ(fb[63999], static_cast<std::uint8_t>(63999 & 0xFF));
}

TEST_F(BlockImageTest, SpriteFilesCountTheBytesTheySupplied) {
  writeFile("viha.dat", blockFile(0xFD, 44, 44));
  SpriteBuffer sprite;
  // A marker beyond the 44 supplied bytes: the load must leave the rest of the buffer alone.
  sprite.bytes[100] = 77;
  loadBlockImage("viha.dat", sprite);
  EXPECT_EQ(sprite.loaded, 44u);
  EXPECT_EQ(sprite.bytes[0], 1);
  EXPECT_EQ(sprite.bytes[43], 44);
  EXPECT_EQ(sprite.bytes[100], 77);
}

TEST_F(BlockImageTest, BadFilesAreErrorsThatWriteNothing) {
  struct Case {
    const char* what;
    std::string content;
    bool toScreen;
    const char* error;
    const char* mentions;  // besides the file name
  };
  const Case cases[] = {
      {"block longer than the screen", blockFile(0xFD, 64001, 64001), true, errors::kBadFileFormat, "64000"},
      {"block longer than a sprite buffer", blockFile(0xFD, 2701, 2701), false, errors::kBadFileFormat, "2700"},
      {"shorter than its header", blockFile(0xFD, 10, 0).substr(0, 5), true, errors::kInputPastEnd, ""},
      {"shorter than its length field", blockFile(0xFD, 100, 50), true, errors::kInputPastEnd, ""},
      {"sprite shorter than its length field", blockFile(0xFD, 100, 50), false, errors::kInputPastEnd, ""},
  };
  for (const Case& c : cases) {
    writeFile("bad.dat", c.content);
    const auto screen = screenState().framebuffer;
    SpriteBuffer sprite;
    const Raised r = raisedBy([&] {
      if (c.toScreen)
        loadBlockImage("bad.dat", kVideoMemory);
      else
        loadBlockImage("bad.dat", sprite);
    });
    EXPECT_EQ(r.text, c.error) << c.what;
    EXPECT_NE(r.where.find("\"bad.dat\""), std::string::npos) << c.what;
    EXPECT_NE(r.where.find(c.mentions), std::string::npos) << c.what << ": " << r.where;
    EXPECT_EQ(screenState().framebuffer, screen) << c.what;
    EXPECT_EQ(sprite.loaded, 0u) << c.what;
    // The block's first byte is 1, so a zero here shows that not even part of it was copied before
    // the error.
    EXPECT_EQ(sprite.bytes[0], 0) << c.what;
  }
  const Raised missing = raisedBy([] { loadBlockImage("rip.joo", kVideoMemory); });
  EXPECT_EQ(missing.text, errors::kFileNotFound);
  EXPECT_EQ(missing.where, "\"rip.joo\"");
}

}  // namespace
}  // namespace pc::test
