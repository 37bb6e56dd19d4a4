// Interrupt 21h: the DOS functions that programs call directly (vectors,
// memory blocks, reading files by handle), served on real memory and files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/cost_model.h"
#include "platform/dos/dos_internal.h"
#include "platform/drive/file_access.h"
#include "platform/dos/files.h"
#include "platform/dos/realmem.h"
#include "platform/vtime.h"

namespace pc::dos {
namespace {

// Serves interrupt 21h by dispatching on AH and answering in the caller's register block. The
// interrupt caller hands over a copy with carry clear, so success leaves the flags alone and
// failure sets carry with an error code in AX. Open files live in one table shared by the open,
// read and close functions; parking empties it for a child program, and restoring brings the
// parent's streams back. The handler must be installed again after a memory reset, which drops
// every registered handler.
constexpr std::uint16_t kErrInvalidFunction = 1;
constexpr std::uint16_t kErrFileNotFound = 2;
constexpr std::uint16_t kErrPathNotFound = 3;
constexpr std::uint16_t kErrTooManyFiles = 4;
constexpr std::uint16_t kErrAccessDenied = 5;
constexpr std::uint16_t kErrInvalidHandle = 6;
constexpr std::uint16_t kErrInvalidAccess = 12;
constexpr int kFirstHandle = 5;  // 0-4 are the standard devices
constexpr std::size_t kMaxName = 128;

std::array<std::FILE*, 20> handles{};

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

void fail(RegisterBlock& r, std::uint16_t error) {
  r.ax = error;
  r.flags |= kCarryFlag;
}

// Gives the slot's address rather than the stream, so that closing can clear it. Handle 5 is slot
// 0 and 24 is slot 19; the standard devices and unopened slots yield null.
std::FILE** handleSlot(std::uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + handles.size()) return nullptr;
  std::FILE** slot = &handles[handle - kFirstHandle];
  return *slot ? slot : nullptr;
}

void openFile(RegisterBlock& r) {
  if ((lo(r.ax) & 0x07) != 0) return fail(r, kErrInvalidAccess);  // reading only
  std::string name;
  for (std::uint16_t i = 0; i < kMaxName; ++i) {
    // The cast wraps the offset inside DS, as a 16-bit pointer does: DX FFFFh continues at 0000h.
    const std::uint8_t c = readMemoryByte(r.ds, static_cast<std::uint16_t>(r.dx + i));
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  charge(cost::kFileOpen);
  // The same drive as every other service: nothing off it, nothing that
  // blocks, only regular files.
  if (name.empty()) return fail(r, kErrFileNotFound);
  const auto entry = detail::locate(name);
  if (!entry) return fail(r, kErrPathNotFound);
  using Kind = detail::DosEntry::Kind;
  if (entry->kind == Kind::Missing || entry->kind == Kind::Outside || entry->path.empty())
    return fail(r, kErrFileNotFound);
  // The lowest free slot wins: with 5 and 7 open, the next handle is 6. The host file is opened
  // only once a slot is found, so a full table leaves no descriptor behind.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (handles[i]) continue;
    const int fd = detail::openRegular(*entry);
    if (fd < 0) return fail(r, kErrAccessDenied);
    // On success the stream owns the descriptor; on failure it must be closed by hand.
    handles[i] = fdopen(fd, "rb");
    if (!handles[i]) {
      ::close(fd);
      return fail(r, kErrAccessDenied);
    }
    r.ax = static_cast<std::uint16_t>(kFirstHandle + i);
    return;
  }
  fail(r, kErrTooManyFiles);
}

void readFile(RegisterBlock& r) {
  std::FILE** f = handleSlot(r.bx);
  if (!f) return fail(r, kErrInvalidHandle);
  // Nothing is read past the top of real memory.
  const std::uint32_t at = linearAddress(r.ds, r.dx);
  // At linear FFFF0h with CX 100h, only 10h bytes are read.
  const std::uint32_t room = std::min<std::uint32_t>(r.cx, kRealMemorySize - at);
  std::string buffer(room, '\0');
  const std::size_t got = std::fread(buffer.data(), 1, room, *f);
  // Going through writeMemory lets a read into segment A000h land in the framebuffer.
  writeMemory(at, buffer.data(), got);
  charge(cost::kFileByte * static_cast<Nanos>(got));
  r.ax = static_cast<std::uint16_t>(got);
}

void closeFile(RegisterBlock& r) {
  std::FILE** f = handleSlot(r.bx);
  if (!f) return fail(r, kErrInvalidHandle);
  std::fclose(*f);
  *f = nullptr;
}

void serve(RegisterBlock& r) {
  switch (hi(r.ax)) {
    case 0x25:
      setInterruptVector(lo(r.ax), FarPointer{r.ds, r.dx});
      return;
    case 0x35: {
      const FarPointer v = interruptVector(lo(r.ax));
      r.es = v.segment;
      r.bx = v.offset;
      return;
    }
    case 0x3D:
      return openFile(r);
    case 0x3E:
      return closeFile(r);
    case 0x3F:
      return readFile(r);
    case 0x48: {
      const DosAllocation a = dosAllocate(r.bx, programSegment());
      if (a.error != 0) {
        // A failed request still tells the program in BX how many paragraphs it could get.
        r.bx = a.largest;
        return fail(r, a.error);
      }
      r.ax = a.segment;
      return;
    }
    case 0x49: {
      const std::uint16_t error = dosFree(r.es);
      if (error != 0) fail(r, error);
      return;
    }
    case 0x4A: {
      std::uint16_t largest = 0;
      if (!resizeBlock(r.es, r.bx, largest)) {
        r.bx = largest;
        // An existing block means too little memory to grow; otherwise ES names no allocated
        // block.
        fail(r, dosBlockAt(r.es) ? kDosErrorNoMemory : kDosErrorBadBlock);
      }
      return;
    }
    default:
      fail(r, kErrInvalidFunction);
  }
}

}  // namespace

void closeAllHandles() {
  for (std::FILE*& f : handles) {
    if (f) std::fclose(f);
    f = nullptr;
  }
}

struct ParkedHandles {
  std::array<std::FILE*, 20> files{};
};

std::shared_ptr<ParkedHandles> parkHandles() {
  auto parked = std::make_shared<ParkedHandles>();
  parked->files = handles;
  // The streams stay open, keeping their positions, while the child numbers its handles from 5
  // again.
  handles.fill(nullptr);
  return parked;
}

void restoreHandles(const std::shared_ptr<ParkedHandles>& parked) {
  // Closes the child's leftovers first, since overwriting the table would lose their streams.
  closeAllHandles();
  if (parked) handles = parked->files;
}

void installInt21() { registerInterruptHandler(FarPointer{kKernelSegment, kInt21Offset}, serve); }

}  // namespace pc::dos
