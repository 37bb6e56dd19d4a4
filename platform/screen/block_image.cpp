// Block-image files (formats/block_image.h): the block copied to the
// framebuffer or a sprite buffer from its first byte.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/block_image.h"
#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/drive/file_access.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// Reads the whole block or fails; nothing reaches the destination until the
// block is known to be complete and to fit.
std::vector<std::uint8_t> readBlock(const std::string& name, std::size_t capacity, const char* what) {
  charge(cost::kFileOpen);
  detail::FileHandle file = detail::openExisting(name);
  const std::string quoted = "\"" + name + "\"";
  std::array<std::uint8_t, formats::kBlockHeaderSize> header{};
  if (std::fread(header.data(), 1, header.size(), file.get()) != header.size())
    raise(errors::kInputPastEnd, "in " + quoted + " (shorter than its 7-byte header)");
  // The type byte and the saved segment and offset are not examined: the
  // caller names the destination.
  const std::size_t length = formats::decodeBlockHeader(header).length;
  if (length > capacity)
    raise(errors::kBadFileFormat, "in " + quoted + ": a block of " + std::to_string(length) +
                                      " bytes does not fit in " + what + " of " +
                                      std::to_string(capacity) + " bytes");
  std::vector<std::uint8_t> block(length);
  const std::size_t got = std::fread(block.data(), 1, length, file.get());
  charge(cost::kFileByte * static_cast<Nanos>(got));
  if (got != length)
    raise(errors::kInputPastEnd, "in " + quoted + " (its block should hold " + std::to_string(length) +
                                     " bytes, the file has " + std::to_string(got) + ")");
  return block;
}

}  // namespace

void loadBlockImage(const std::string& name, VideoMemory) {
  checkPoint();
  charge(cost::kCall);
  const auto block = readBlock(name, kFramebufferSize, "video memory");
  std::copy(block.begin(), block.end(), detail::screen().framebuffer.begin());
}

void loadBlockImage(const std::string& name, SpriteBuffer& destination) {
  checkPoint();
  charge(cost::kCall);
  const auto block = readBlock(name, kSpriteBufferSize, "a sprite buffer");
  std::copy(block.begin(), block.end(), destination.bytes.begin());
  destination.loaded = block.size();
}

}  // namespace pc
