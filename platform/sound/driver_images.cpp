#include "platform/sound/driver_images.h"

namespace pc::sound {
namespace {

// A dispatcher on bx, as resident driver code begins: save registers, set the
// driver's data segment, compare the function number, call the function.
constexpr std::uint8_t kPrologue[] = {
    0xFB,                    // sti
    0x9C,                    // pushf
    0x1E,                    // push ds
    0x06,                    // push es
    0x50, 0x53, 0x51, 0x52,  // push ax bx cx dx
    0x56, 0x57, 0x55,        // push si di bp
    0x8C, 0xC8,              // mov ax, cs
    0xB8, 0x00, 0x00,        // mov ax, <driver segment>  (bytes 14-15 patched)
    0x8E, 0xD8,              // mov ds, ax
    0x8E, 0xC0,              // mov es, ax
};

std::uint32_t nextRandom(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

}  // namespace

EntryImage entryImage(EntryForm form) {
  EntryImage image{};
  std::size_t i = 0;
  for (std::uint8_t b : kPrologue) image[i++] = b;
  // The body differs by form: a fixed pseudo-random stream stands for the
  // functions' code, the same on every build.
  std::uint32_t state = 0x5EED0000u + static_cast<std::uint32_t>(form) * 0x9E37u;
  for (; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(nextRandom(state) & 0xFF);
  for (int p : kPatchedPositions) image[static_cast<std::size_t>(p)] = 0;
  image[image.size() - 1] = 0xCF;  // iret
  return image;
}

EntryImage residentEntryCode(EntryForm form, std::uint16_t segment) {
  EntryImage code = entryImage(form);
  const auto lo = static_cast<std::uint8_t>(segment & 0xFF);
  const auto hi = static_cast<std::uint8_t>(segment >> 8);
  for (std::size_t k = 0; k < kPatchedPositions.size(); k += 2) {
    code[static_cast<std::size_t>(kPatchedPositions[k])] = lo;
    code[static_cast<std::size_t>(kPatchedPositions[k + 1])] = hi;
  }
  return code;
}

}  // namespace pc::sound
