#pragma once
// DOS's own parts of real memory, shared by the arena and the int 21h code.
#include <cstdint>
#include <memory>

namespace pc::dos {

inline constexpr std::uint16_t kKernelSegment = 0x0070;  // DOS's resident code
inline constexpr std::uint16_t kInt21Offset = 0x0100;
inline constexpr std::uint16_t kFirstMcb = 0x0100;       // start of the arena
inline constexpr std::uint16_t kArenaEnd = 0xA000;       // 640 KiB
inline constexpr std::uint16_t kOwnerSystem = 0x0008;

// Power-on state of the arena, the program's memory and the DOS handles.
void reset();
void closeAllHandles();
// A child program starts with no DOS handles of its parent's.
struct ParkedHandles;
std::shared_ptr<ParkedHandles> parkHandles();
void restoreHandles(const std::shared_ptr<ParkedHandles>& parked);
void installInt21();
// Resizes an allocated block in place; false when it cannot grow that far,
// with `largest` the most it could have.
bool resizeBlock(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest);
void setBlockOwner(std::uint16_t segment, std::uint16_t owner);

}  // namespace pc::dos
