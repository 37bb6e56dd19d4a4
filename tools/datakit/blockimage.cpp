/*
 * Converts between the bytes of a block-image file, a BlockImage in memory and the pixels of a
 * picture or sprite. Reading runs from readFileBytes through parseBlockImage to pictureFromBlock
 * or spriteFromBlock; writing starts at pictureBlock or spriteBlock and goes through
 * serialiseBlockImage to writeFileBytes. Each stage checks the sizes it depends on and throws
 * DataError when they do not fit. No state is kept between calls.
 */
#include "tools/datakit/blockimage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/replace_file.h"

namespace datakit {
namespace {

// The block must already hold the whole sprite header: the span has a fixed size and does no check
// of its own, so both callers test the block size first.
formats::SpriteHeader spriteHeaderOf(const BlockImage& image) {
  return formats::decodeSpriteHeader(std::span<const std::uint8_t, formats::kSpriteHeaderSize>(
      image.block.data(), formats::kSpriteHeaderSize));
}

}  // namespace

// Both sizes are widened before the multiplication, so the product is not limited to int. They
// must not be negative, because the casts would turn them into huge counts.
IndexedImage::IndexedImage(int w, int h, std::uint8_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

BlockImage parseBlockImage(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  constexpr std::size_t kHeaderSize = formats::kBlockHeaderSize;
  if (bytes.size() < kHeaderSize) {
    throw DataError(what + ": too short for a block-image header (" + std::to_string(bytes.size()) +
                    " bytes, need 7)");
  }
  const formats::BlockHeader header =
      formats::decodeBlockHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
  BlockImage image;
  image.type = header.type;
  image.segment = header.segment;
  image.offset = header.offset;
  const std::size_t length = header.length;
  // The test above guarantees that this subtraction cannot wrap below zero. With a promised length
  // of 100, a file of 106 bytes fails because only 99 follow the header.
  if (bytes.size() - kHeaderSize < length) {
    throw DataError(what + ": the header promises " + std::to_string(length) + " bytes but only " +
                    std::to_string(bytes.size() - kHeaderSize) + " follow");
  }
  // Only the promised bytes are copied, so anything after them in the file is dropped without an
  // error.
  image.block.assign(bytes.begin() + kHeaderSize,
                     bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length));
  return image;
}

std::vector<std::uint8_t> serialiseBlockImage(const BlockImage& image) {
  // The length field has 16 bits; without this test the cast below would store a block of 65536
  // bytes as length 0.
  if (image.block.size() > 0xFFFF) {
    throw DataError("a block image holds at most 65535 bytes, this block has " +
                    std::to_string(image.block.size()));
  }
  const auto header = formats::encodeBlockHeader(
      {image.type, image.segment, image.offset, static_cast<std::uint16_t>(image.block.size())});
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), image.block.begin(), image.block.end());
  return out;
}

BlockImage pictureBlock(const IndexedImage& picture) {
  // The block carries no dimensions of its own, unlike a sprite, so only the one size that
  // pictureFromBlock assumes can be accepted.
  if (picture.width != kPictureWidth || picture.height != kPictureHeight) {
    throw DataError("a picture must be 320x200, this one is " + std::to_string(picture.width) + "x" +
                    std::to_string(picture.height));
  }
  BlockImage image;
  image.segment = kScreenSegment;
  image.offset = 0;
  image.block = picture.pixels;
  return image;
}

IndexedImage pictureFromBlock(const BlockImage& image, const std::string& what) {
  // Keeps the copy below inside the 64000 pixels of the picture.
  if (image.block.size() > kPictureBytes) {
    throw DataError(what + ": a picture block holds at most 64000 bytes, this one has " +
                    std::to_string(image.block.size()));
  }
  // Starts with index 0 everywhere, so a block of 32000 bytes sets the top 100 rows and leaves the
  // other 100 at 0.
  IndexedImage picture(kPictureWidth, kPictureHeight);
  std::copy(image.block.begin(), image.block.end(), picture.pixels.begin());
  return picture;
}

BlockImage spriteBlock(const IndexedImage& sprite) {
  if (sprite.width < 1 || sprite.height < 1) {
    throw DataError("a sprite needs at least one pixel");
  }
  const std::size_t bytes = kSpriteHeaderBytes + sprite.pixels.size();
  // Leaves room for 2696 pixels: 52x51 takes 2656 bytes and fits, 52x52 takes 2708 and does not.
  // The limit also keeps the width in bits, computed below, within 16 bits.
  if (bytes > kSpriteBufferBytes) {
    throw DataError("a " + std::to_string(sprite.width) + "x" + std::to_string(sprite.height) +
                    " sprite takes " + std::to_string(bytes) +
                    " bytes with its 4-byte header; a sprite buffer holds 2700");
  }
  BlockImage image;
  image.segment = kSpriteSegment;
  image.offset = 0;
  // The header gives the width in bits at eight to a pixel, so a sprite 16 pixels wide is stored
  // as 128.
  const auto header = formats::encodeSpriteHeader(
      {static_cast<std::uint16_t>(sprite.width * 8), static_cast<std::uint16_t>(sprite.height)});
  image.block.assign(header.begin(), header.end());
  image.block.insert(image.block.end(), sprite.pixels.begin(), sprite.pixels.end());
  return image;
}

// Applies the same tests as spriteFromBlock but answers false where that throws. It is only a
// guess from the sizes: a picture whose first bytes happen to read as a small sprite passes too.
bool looksLikeSprite(const BlockImage& image) {
  if (image.block.size() < kSpriteHeaderBytes) return false;
  const auto [bits, height] = spriteHeaderOf(image);
  if (bits == 0 || bits % 8 != 0 || height == 0) return false;
  // For 128 bits by 16 rows this is 4 + 16 * 16 = 260 bytes; a longer block still passes.
  return kSpriteHeaderBytes + std::size_t{bits / 8u} * height <= image.block.size();
}

IndexedImage spriteFromBlock(const BlockImage& image, const std::string& what) {
  if (image.block.size() < kSpriteHeaderBytes) {
    throw DataError(what + ": a sprite block needs its 4-byte size header, this block has " +
                    std::to_string(image.block.size()) + " bytes");
  }
  const formats::SpriteHeader header = spriteHeaderOf(image);
  const std::uint16_t bits = header.widthBits;
  const int height = header.height;
  if (bits % 8 != 0) {
    throw DataError(what + ": sprite width of " + std::to_string(bits) +
                    " bits is not a whole number of pixels");
  }
  const int width = bits / 8;
  if (width == 0 || height == 0) throw DataError(what + ": sprite of no pixels");
  const std::size_t need = kSpriteHeaderBytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Spare bytes after the last pixel are allowed and ignored; only a block that is too short is
  // refused.
  if (need > image.block.size()) {
    throw DataError(what + ": a " + std::to_string(width) + "x" + std::to_string(height) + " sprite needs " +
                    std::to_string(need) + " bytes, the block has " + std::to_string(image.block.size()));
  }
  IndexedImage sprite(width, height);
  std::copy(image.block.begin() + kSpriteHeaderBytes, image.block.begin() + static_cast<std::ptrdiff_t>(need),
            sprite.pixels.begin());
  return sprite;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path + ": cannot open (" + std::strerror(errno) + ")");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DataError(path + ": read failed");
  return bytes;
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (!formats::replaceFile(path, std::string(bytes.begin(), bytes.end()), "part", formats::ReplacingFile::Sync::None))
    throw DataError(path + ": cannot write (" + std::strerror(errno) + ")");
}

BlockImage readBlockImageFile(const std::string& path) { return parseBlockImage(readFileBytes(path), path); }

void writeBlockImageFile(const std::string& path, const BlockImage& image) {
  // Serialising comes first, so a block that is too large throws before the file is touched.
  writeFileBytes(path, serialiseBlockImage(image));
}

}  // namespace datakit
