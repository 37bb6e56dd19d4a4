// Block-image files: loaded into video memory and into a sprite buffer, then
// put at places on, across and off the screen.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "platform/screen/video.h"

namespace {

constexpr const char* kFile = "image.joo";

// Loads into one destination; when the load succeeds the destination must
// hold exactly the file's block, and when the block is complete and fits the
// load must succeed.
template <typename Destination, typename Bytes>
void loadAndCheck(const std::uint8_t* data, std::size_t size, Destination& destination, const Bytes& bytes,
                  std::size_t capacity) {
  const std::size_t length = size >= 7 ? static_cast<std::size_t>(data[5] | (data[6] << 8)) : 0;
  const bool loadable = size >= 7 && length <= capacity && size - 7 >= length;
  bool loaded = true;
  try {
    pc::loadBlockImage(kFile, destination);
  } catch (const pc::RuntimeError&) {
    loaded = false;
  }
  if (loaded != loadable) std::abort();
  if (loaded && length && std::memcmp(bytes(), data + 7, length) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::powerOn(fuzz::headlessSettings());
  fuzz::writeFile(kFile, data, size);
  pc::setScreenMode(13);

  pc::VideoMemory screen = pc::kVideoMemory;
  loadAndCheck(data, size, screen, [] { return pc::screenState().framebuffer.data(); }, pc::kFramebufferSize);

  pc::SpriteBuffer sprite;
  loadAndCheck(data, size, sprite, [&] { return sprite.bytes.data(); }, pc::kSpriteBufferSize);
  if (sprite.loaded > pc::kSpriteBufferSize) std::abort();

  struct Place {
    int x, y;
  };
  const Place places[] = {{0, 0},     {160, 100},   {-1, -1},    {319, 199}, {300, 0},
                          {-50, 190}, {-3000, 50},  {40, -3000}, {32767, 32767},
                          {-32768, -32768}};
  for (const Place& p : places) {
    pc::putSprite(p.x, p.y, sprite, pc::PutAction::Xor);
    pc::putSprite(p.x, p.y, sprite, pc::PutAction::Overwrite);
  }
  // Exclusive-or twice at the same place restores the screen.
  const auto before = pc::screenState().framebuffer;
  pc::putSprite(-1, -1, sprite, pc::PutAction::Xor);
  pc::putSprite(-1, -1, sprite, pc::PutAction::Xor);
  if (pc::screenState().framebuffer != before) std::abort();
  return 0;
}
