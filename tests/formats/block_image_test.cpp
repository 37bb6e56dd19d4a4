// The block-image header and the sprite array's size header, as bytes.
#include "formats/block_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BlockImage, HeadersAreLittleEndianWordsAfterTheType) {
  // A picture saved from video memory, a sprite of 10 x 8 pixels.
  const std::array<std::uint8_t, 7> picture = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
  EXPECT_EQ(formats::decodeBlockHeader(picture), (formats::BlockHeader{0xFD, 0xA000, 0, 64000}));
  const formats::BlockHeader odd{0x12, 0x3456, 0x789A, 0xBCDE};
  const auto bytes = formats::encodeBlockHeader(odd);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            (std::vector<std::uint8_t>{0x12, 0x56, 0x34, 0x9A, 0x78, 0xDE, 0xBC}));
  EXPECT_EQ(formats::decodeBlockHeader(bytes), odd);

  const std::array<std::uint8_t, 4> sprite = {0x50, 0x00, 0x08, 0x00};
  EXPECT_EQ(formats::decodeSpriteHeader(sprite), (formats::SpriteHeader{80, 8}));
  const formats::SpriteHeader wide{0x0A01, 0x0300};
  EXPECT_EQ(formats::decodeSpriteHeader(formats::encodeSpriteHeader(wide)), wide);
}

}  // namespace
