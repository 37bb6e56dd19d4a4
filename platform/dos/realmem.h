#pragma once
// Real-mode memory of the PC: 1 MiB with the interrupt vector table at 0, the
// DOS memory arena in conventional memory, software interrupts (DOS on 21h,
// resident drivers on their vectors) and the running program's heap.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/dos/program_state.h"

namespace pc {

inline constexpr std::uint32_t kRealMemorySize = 0x100000;
inline constexpr std::uint16_t kCarryFlag = 0x0001;

// The processor registers an interrupt call passes in and gets back.
struct RegisterBlock {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t bp = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t flags = 0;
  std::uint16_t ds = 0;
  std::uint16_t es = 0;
};

struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool operator==(const FarPointer&) const = default;
};

// ---- Memory ----
std::uint32_t linearAddress(std::uint16_t segment, std::uint16_t offset);  // wraps at 1 MiB
std::uint8_t readMemoryByte(std::uint16_t segment, std::uint16_t offset);
void writeMemoryByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
// Bulk access by linear address; ranges wrap at 1 MiB.
void readMemory(std::uint32_t linear, void* out, std::size_t count);
void writeMemory(std::uint32_t linear, const void* data, std::size_t count);

// ---- Interrupts ----
FarPointer interruptVector(int number);
void setInterruptVector(int number, FarPointer to);

// A handler of ours, reached when a vector points at its address. The bytes
// at that address are the handler's entry code as programs see it.
using InterruptHandler = std::function<void(RegisterBlock&)>;
void registerInterruptHandler(FarPointer at, InterruptHandler handler);
void unregisterInterruptHandler(FarPointer at);

// Issues software interrupt `number` with the block's registers: 37, 38 and
// numbers above 255 do nothing; a ds or es of FFFFh becomes the program's
// data segment; every register but flags is loaded; all ten are stored back.
// A vector that leads to no handler returns at once, registers as they were
// loaded, flags as the processor had them.
void callInterrupt(int number, RegisterBlock& regs);

// ---- DOS memory arena (paragraphs of 16 bytes, below 640 KiB) ----
inline constexpr std::uint16_t kOwnerFree = 0;
inline constexpr std::uint16_t kDosErrorArenaTrashed = 7;
inline constexpr std::uint16_t kDosErrorNoMemory = 8;
inline constexpr std::uint16_t kDosErrorBadBlock = 9;

struct DosBlock {
  std::uint16_t segment = 0;     // first paragraph of the data
  std::uint16_t paragraphs = 0;  // size of the data
  std::uint16_t owner = 0;       // 0 = free
  std::uint32_t serial = 0;      // which allocation made it: freed and made again, it differs
};

// Allocates first fit for `owner` (0: DOS itself); on failure the error
// (7 or 8) and the largest free block.
struct DosAllocation {
  std::uint16_t segment = 0;
  std::uint16_t error = 0;
  std::uint16_t largest = 0;
};
DosAllocation dosAllocate(std::uint16_t paragraphs, std::uint16_t owner);
std::uint16_t dosFree(std::uint16_t segment);  // 0, or the DOS error
std::uint16_t dosLargestFree();
// The allocated block whose data hold the linear address, if any.
std::optional<DosBlock> dosBlockContaining(std::uint32_t linear);
std::optional<DosBlock> dosBlockAt(std::uint16_t segment);  // allocated, data at segment

// ---- The running program's memory ----
// A program takes the free memory for its heap when it first uses DOS
// memory, as a DOS program does at its start.
std::uint16_t programSegment();      // its block (its PSP)
std::uint16_t programDataSegment();  // its data segment (DGROUP)
// Moves `change` bytes between the heap and DOS (negative gives back);
// returns the heap's size in bytes afterwards.
std::int32_t resizeHeap(std::int32_t change);
std::int32_t heapSize();
// Frees every block of the program that is no longer running (a program's end).
void releaseProgramMemory();

// A child program gets memory and handles of its own; its end gives back
// what it did not leave resident.
ProgramStateHooks programMemoryHooks();

// Power on: memory cleared, vectors and DOS memory blocks as at boot.
void resetRealMemory();

}  // namespace pc
