#pragma once
// Block-image files (formats/block_image.h) and the two kinds of block the
// game reads: a whole-screen picture and a sprite array.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/block_image.h"

namespace datakit {

// Every failure of a data tool: a message a person can act on.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using formats::kBlockImageType;
constexpr std::uint16_t kScreenSegment = 0xA000;
// Sprites are saved as if from the start of a data segment; the game
// ignores the origin and always names the destination.
constexpr std::uint16_t kSpriteSegment = 0x0000;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr std::size_t kPictureBytes = 64000;
constexpr std::size_t kSpriteHeaderBytes = formats::kSpriteHeaderSize;
constexpr std::size_t kSpriteBufferBytes = 2700;  // one sprite buffer of the game

struct BlockImage {
  std::uint8_t type = kBlockImageType;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> block;
};

// Pixels as palette indices, row after row from the top.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  IndexedImage() = default;
  IndexedImage(int w, int h, std::uint8_t fill = 0);
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// `what` names the input in error messages.
BlockImage parseBlockImage(const std::vector<std::uint8_t>& bytes, const std::string& what);
std::vector<std::uint8_t> serialiseBlockImage(const BlockImage& image);

BlockImage pictureBlock(const IndexedImage& picture);
// A shorter block leaves the rest of the screen black, as loading it would
// on a cleared screen.
IndexedImage pictureFromBlock(const BlockImage& image, const std::string& what);

BlockImage spriteBlock(const IndexedImage& sprite);
IndexedImage spriteFromBlock(const BlockImage& image, const std::string& what);

// Whether a block reads as a sprite array (its size fields fit the block).
bool looksLikeSprite(const BlockImage& image);

std::vector<std::uint8_t> readFileBytes(const std::string& path);
// Replaces the file whole (formats/replace_file.h), so a failed run never
// leaves a half-written file in place of a good one.
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

BlockImage readBlockImageFile(const std::string& path);
void writeBlockImageFile(const std::string& path, const BlockImage& image);

}  // namespace datakit
