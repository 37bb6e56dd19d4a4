// The DOS memory arena: a chain of memory control blocks in real memory, one
// paragraph each ('M' or 'Z', owner, size), and the running program's block.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/process.h"
#include "platform/dos/realmem.h"

namespace pc {
namespace {

// Allocates, resizes and frees blocks by editing a chain of headers kept in emulated memory, so a
// header changed there counts at the next call. Lookups walk a fresh copy from chain(), and a
// change takes effect once writeMcb puts it back. Only the allocation numbers and the running
// program's segment live outside that memory. The program's block is claimed on first demand by
// ensureProgram, which takes the largest free run; heap and data segment queries go through it.
// dos::reset must lay down the first header before other calls can find a chain.
struct Mcb {
  std::uint16_t at = 0;  // segment of the control block itself
  char kind = 0;
  std::uint16_t owner = 0;
  std::uint16_t size = 0;
  std::uint16_t data() const { return static_cast<std::uint16_t>(at + 1); }
  // Computed in 32 bits so a damaged size cannot wrap back into the arena: 0x9000 with size 0xFFFF
  // gives 0x19000, which ends the walk in chain().
  std::uint32_t next() const { return std::uint32_t{at} + 1 + size; }
};

std::uint16_t word(std::uint16_t seg, std::uint16_t off) {
  return static_cast<std::uint16_t>(readMemoryByte(seg, off) | (readMemoryByte(seg, static_cast<std::uint16_t>(off + 1)) << 8));
}

void putWord(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
  writeMemoryByte(seg, off, static_cast<std::uint8_t>(v & 0xFF));
  writeMemoryByte(seg, static_cast<std::uint16_t>(off + 1), static_cast<std::uint8_t>(v >> 8));
}

Mcb readMcb(std::uint16_t at) {
  return Mcb{at, static_cast<char>(readMemoryByte(at, 0)), word(at, 1), word(at, 3)};
}

void writeMcb(const Mcb& m) {
  writeMemoryByte(m.at, 0, static_cast<std::uint8_t>(m.kind));
  putWord(m.at, 1, m.owner);
  putWord(m.at, 3, m.size);
}

// The chain in order; empty when it is broken (DOS's "arena trashed").
std::vector<Mcb> chain() {
  std::vector<Mcb> out;
  std::uint32_t at = dos::kFirstMcb;
  while (at < dos::kArenaEnd) {
    Mcb m = readMcb(static_cast<std::uint16_t>(at));
    if (m.kind != 'M' && m.kind != 'Z') return {};
    out.push_back(m);
    // The last block must end exactly at kArenaEnd; a shorter or longer one counts as a broken
    // chain.
    if (m.kind == 'Z') return m.next() == dos::kArenaEnd ? out : std::vector<Mcb>{};
    at = m.next();
  }
  return {};
}

// Joins free blocks with the free blocks that follow them, as DOS does.
void coalesce() {
  std::vector<Mcb> c = chain();
  // The index stays put after a join, so a run of three or more free blocks collapses into one. A
  // broken chain is empty here and nothing is written.
  for (std::size_t i = 0; i + 1 < c.size();) {
    if (c[i].owner == kOwnerFree && c[i + 1].owner == kOwnerFree) {
      // The absorbed header becomes usable space: blocks of 5 and 10 paragraphs join into 16.
      c[i].size = static_cast<std::uint16_t>(c[i].size + 1 + c[i + 1].size);
      c[i].kind = c[i + 1].kind;
      writeMcb(c[i]);
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

// Cuts block m to `size` paragraphs; the rest becomes a free block.
void split(Mcb m, std::uint16_t size) {
  if (m.size == size) return;
  // Needs size below m.size. The rest is built before m changes because it inherits the old kind,
  // which keeps 'Z' on the last block. Cutting 10 paragraphs to 9 leaves a rest of size 0, a
  // header alone.
  Mcb rest{static_cast<std::uint16_t>(m.at + 1 + size), m.kind, kOwnerFree,
           static_cast<std::uint16_t>(m.size - size - 1)};
  m.kind = 'M';
  m.size = size;
  writeMcb(m);
  writeMcb(rest);
}

// The allocation number of each allocated block, by its data segment.
std::map<std::uint16_t, std::uint32_t> serials;
// Not cleared by reset(), so numbers keep rising across resets; serialOf's 0 means a block without
// a number.
std::uint32_t lastSerial = 0;

std::uint32_t serialOf(std::uint16_t segment) {
  const auto it = serials.find(segment);
  return it == serials.end() ? 0 : it->second;
}

std::optional<Mcb> findBlock(std::uint16_t segment) {
  for (const Mcb& m : chain())
    if (m.data() == segment) return m;
  return std::nullopt;
}

// The running program: its block, split into PSP, image (code, data) and heap.
constexpr std::uint16_t kPspParagraphs = 0x10;
constexpr std::uint16_t kCodeParagraphs = 0x1000;
constexpr std::uint16_t kImageParagraphs = 0x2010;  // PSP, code, 64 KiB DGROUP
std::uint16_t programBlock = 0;

std::uint16_t ensureProgram() {
  // The remembered segment is checked against the chain, as the block may have gone since the last
  // call.
  if (programBlock != 0 && dosBlockAt(programBlock)) return programBlock;
  programBlock = 0;
  coalesce();
  const std::uint16_t largest = dosLargestFree();
  if (largest == 0) return 0;
  // The block's segment is unknown until this succeeds, so a provisional owner is given first.
  // Owning itself afterwards is what lets releaseProgramMemory find it.
  const DosAllocation a = dosAllocate(largest, dos::kOwnerSystem);
  if (a.error != 0) return 0;
  dos::setBlockOwner(a.segment, a.segment);
  programBlock = a.segment;
  return programBlock;
}

// A block smaller than the full image is all image, leaving a heap of 0.
std::uint16_t imageParagraphs(const Mcb& m) { return std::min(m.size, kImageParagraphs); }

}  // namespace

namespace dos {

struct ParkedProgram {
  std::uint16_t block = 0;
  std::shared_ptr<ParkedHandles> handles;
};

}  // namespace dos

ProgramStateHooks programMemoryHooks() {
  using dos::ParkedProgram;
  ProgramStateHooks hooks;
  // Only the segment number is set aside. The parent's blocks stay allocated in the chain, so a
  // child gets just what the parent left free.
  hooks.putAside = [] {
    auto parked = std::make_shared<ParkedProgram>();
    parked->block = programBlock;
    parked->handles = dos::parkHandles();
    programBlock = 0;
    return std::shared_ptr<void>(parked);
  };
  hooks.bringBack = [](std::shared_ptr<void> state) {
    // Must come first, while programBlock and the open handles are still the child's.
    releaseProgramMemory();
    auto parked = std::static_pointer_cast<ParkedProgram>(state);
    if (!parked) return;
    dos::restoreHandles(parked->handles);
    programBlock = parked->block;
  };
  return hooks;
}

namespace dos {

void reset() {
  closeAllHandles();
  programBlock = 0;
  serials.clear();
  // One free block spans the arena: 0xA000 - 0x100 - 1 = 0x9EFF paragraphs.
  writeMcb(Mcb{kFirstMcb, 'Z', kOwnerFree, static_cast<std::uint16_t>(kArenaEnd - kFirstMcb - 1)});
  writeMemoryByte(kKernelSegment, kInt21Offset, 0xCF);
  setInterruptVector(0x21, FarPointer{kKernelSegment, kInt21Offset});
  installInt21();
}

bool resizeBlock(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
  // After joining, at most one free block can follow, so looking one block ahead is enough.
  coalesce();
  std::vector<Mcb> c = chain();
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].data() != segment) continue;
    Mcb m = c[i];
    std::uint32_t room = m.size;
    if (m.kind == 'M' && i + 1 < c.size() && c[i + 1].owner == kOwnerFree) {
      room += 1u + c[i + 1].size;
      m.size = static_cast<std::uint16_t>(room);
      m.kind = c[i + 1].kind;
      // Written before the cut because split() writes nothing when the size already fits exactly.
      // With 100 paragraphs and 50 free behind them, room is 151.
      writeMcb(m);
    }
    largest = static_cast<std::uint16_t>(room);
    if (paragraphs > room) {
      // Give the borrowed free block back its own control block.
      if (room != c[i].size) split(m, c[i].size);
      return false;
    }
    split(m, paragraphs);
    return true;
  }
  largest = 0;
  return false;
}

void setBlockOwner(std::uint16_t segment, std::uint16_t owner) {
  if (auto m = findBlock(segment)) {
    m->owner = owner;
    writeMcb(*m);
  }
}

}  // namespace dos

DosAllocation dosAllocate(std::uint16_t paragraphs, std::uint16_t owner) {
  coalesce();
  std::vector<Mcb> c = chain();
  if (c.empty()) return DosAllocation{0, kDosErrorArenaTrashed, 0};
  std::uint16_t largest = 0;
  for (Mcb m : c) {
    if (m.owner != kOwnerFree) continue;
    largest = std::max(largest, m.size);
    if (m.size >= paragraphs) {
      split(m, paragraphs);
      // split() worked on a copy; writing back the old m would undo the cut.
      m = readMcb(m.at);
      m.owner = owner == kOwnerFree ? dos::kOwnerSystem : owner;
      writeMcb(m);
      serials[m.data()] = ++lastSerial;
      return DosAllocation{m.data(), 0, 0};
    }
  }
  return DosAllocation{0, kDosErrorNoMemory, largest};
}

std::uint16_t dosFree(std::uint16_t segment) {
  auto m = findBlock(segment);
  // An empty chain tells a broken arena from a segment that starts no block.
  if (!m) return chain().empty() ? kDosErrorArenaTrashed : kDosErrorBadBlock;
  m->owner = kOwnerFree;
  writeMcb(*m);
  serials.erase(segment);
  if (segment == programBlock) programBlock = 0;
  return 0;
}

std::uint16_t dosLargestFree() {
  std::uint16_t largest = 0;
  std::vector<Mcb> c = chain();
  // Neighbouring free blocks count as one, as they will once joined.
  std::uint32_t run = 0;
  bool inRun = false;
  for (const Mcb& m : c) {
    if (m.owner == kOwnerFree) {
      // Adds 1 for the header that joining would absorb, matching coalesce().
      run = inRun ? run + 1 + m.size : m.size;
      inRun = true;
      largest = static_cast<std::uint16_t>(std::max<std::uint32_t>(largest, run));
    } else {
      inRun = false;
    }
  }
  return largest;
}

std::optional<DosBlock> dosBlockContaining(std::uint32_t linear) {
  for (const Mcb& m : chain()) {
    const std::uint32_t start = std::uint32_t{m.data()} << 4;
    const std::uint32_t end = start + (std::uint32_t{m.size} << 4);
    // The end is exclusive and headers lie outside the ranges, so an address inside a header
    // belongs to no block.
    if (m.owner != kOwnerFree && linear >= start && linear < end)
      return DosBlock{m.data(), m.size, m.owner, serialOf(m.data())};
  }
  return std::nullopt;
}

std::optional<DosBlock> dosBlockAt(std::uint16_t segment) {
  auto m = findBlock(segment);
  if (!m || m->owner == kOwnerFree) return std::nullopt;
  return DosBlock{m->data(), m->size, m->owner, serialOf(m->data())};
}

std::uint16_t programSegment() { return ensureProgram(); }

std::uint16_t programDataSegment() {
  const std::uint16_t p = ensureProgram();
  return p == 0 ? 0 : static_cast<std::uint16_t>(p + kPspParagraphs + kCodeParagraphs);
}

std::int32_t heapSize() {
  const std::uint16_t p = ensureProgram();
  auto m = p == 0 ? std::nullopt : findBlock(p);
  if (!m) return 0;
  // In a freshly reset arena: (0x9EFF - 0x2010) * 16 = 519920 bytes.
  return (std::int32_t{m->size} - imageParagraphs(*m)) * 16;
}

std::int32_t resizeHeap(std::int32_t change) {
  const std::uint16_t p = ensureProgram();
  auto m = p == 0 ? std::nullopt : findBlock(p);
  if (!m) return 0;
  // Whole paragraphs, rounded the same way both ways so a give and a take
  // of the same amount cancel exactly.
  const std::int64_t magnitude = change < 0 ? -std::int64_t{change} : std::int64_t{change};
  // Changes of 1 to 16 bytes move one paragraph, 17 moves two.
  const std::int64_t paragraphs = (magnitude + 15) / 16;
  const std::int64_t image = imageParagraphs(*m);
  // Shrinking stops at the image, and growing is capped to fit the 16-bit size field.
  std::int64_t target = change < 0 ? std::max<std::int64_t>(image, m->size - paragraphs)
                                   : std::min<std::int64_t>(0xFFFF, m->size + paragraphs);
  std::uint16_t largest = 0;
  // When the growth does not fit, the block takes the most it can have instead.
  if (!dos::resizeBlock(p, static_cast<std::uint16_t>(target), largest))
    dos::resizeBlock(p, largest, largest);
  return heapSize();
}

void releaseProgramMemory() {
  dos::closeAllHandles();
  if (programBlock == 0) return;
  // Copied because dosFree clears programBlock when it frees the main block, while other blocks of
  // this owner may still follow.
  const std::uint16_t owner = programBlock;
  for (const Mcb& m : chain())
    if (m.owner == owner) dosFree(m.data());
  programBlock = 0;
  // Joining waits until the loop is done, so the segments in its copy of the chain stay valid.
  coalesce();
}

}  // namespace pc
