// Real-mode memory, the interrupt vector table and the handlers of ours that
// vectors lead to.
#include "platform/dos/realmem.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cost_model.h"
#include "platform/dos/dos_internal.h"
#include "platform/notes.h"
#include "platform/settings.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc {
namespace {

std::vector<std::uint8_t>& memory() {
  static std::vector<std::uint8_t> bytes(kRealMemorySize, 0);
  return bytes;
}

std::uint32_t key(FarPointer p) { return (std::uint32_t{p.segment} << 16) | p.offset; }

std::map<std::uint32_t, InterruptHandler>& handlers() {
  static std::map<std::uint32_t, InterruptHandler> table;
  return table;
}

// Where the BIOS's own vectors lead: a bare IRET, no handler behind it.
constexpr FarPointer kBiosIret{0xF000, 0xFF53};
constexpr std::uint8_t kIret = 0xCF;

// The framebuffer is also the screen segment A000h: its bytes are the
// screen's own, not a copy in the array.
constexpr std::uint32_t kScreenSegmentStart = 0xA0000;

std::uint8_t* byteAt(std::uint32_t linear) {
  linear &= kRealMemorySize - 1;
  if (linear >= kScreenSegmentStart && linear - kScreenSegmentStart < kFramebufferSize)
    return &detail::screenStorage.framebuffer[linear - kScreenSegmentStart];
  return &memory()[linear];
}

}  // namespace

std::uint32_t linearAddress(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & (kRealMemorySize - 1);
}

std::uint8_t readMemoryByte(std::uint16_t segment, std::uint16_t offset) {
  return *byteAt(linearAddress(segment, offset));
}

void writeMemoryByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  *byteAt(linearAddress(segment, offset)) = value;
}

void readMemory(std::uint32_t linear, void* out, std::size_t count) {
  auto* dst = static_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < count; ++i) dst[i] = *byteAt(static_cast<std::uint32_t>(linear + i));
}

void writeMemory(std::uint32_t linear, const void* data, std::size_t count) {
  const auto* src = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) *byteAt(static_cast<std::uint32_t>(linear + i)) = src[i];
}

FarPointer interruptVector(int number) {
  const auto n = static_cast<std::uint32_t>(number & 0xFF) * 4;
  auto& mem = memory();
  FarPointer p;
  p.offset = static_cast<std::uint16_t>(mem[n] | (mem[n + 1] << 8));
  p.segment = static_cast<std::uint16_t>(mem[n + 2] | (mem[n + 3] << 8));
  return p;
}

void setInterruptVector(int number, FarPointer to) {
  const auto n = static_cast<std::uint32_t>(number & 0xFF) * 4;
  auto& mem = memory();
  mem[n] = static_cast<std::uint8_t>(to.offset & 0xFF);
  mem[n + 1] = static_cast<std::uint8_t>(to.offset >> 8);
  mem[n + 2] = static_cast<std::uint8_t>(to.segment & 0xFF);
  mem[n + 3] = static_cast<std::uint8_t>(to.segment >> 8);
}

void registerInterruptHandler(FarPointer at, InterruptHandler handler) {
  handlers()[key(at)] = std::move(handler);
}

void unregisterInterruptHandler(FarPointer at) { handlers().erase(key(at)); }

void callInterrupt(int number, RegisterBlock& regs) {
  checkPoint();
  charge(cost::kCall + cost::kInterrupt);
  if (number == 37 || number == 38 || number < 0 || number > 255) return;
  if (regs.ds == 0xFFFF) regs.ds = programDataSegment();
  if (regs.es == 0xFFFF) regs.es = programDataSegment();
  RegisterBlock cpu = regs;
  cpu.flags = 0x0202;  // the processor's flags at the INT: interrupts on, carry clear
  const auto it = handlers().find(key(interruptVector(number)));
  if (it != handlers().end()) {
    // Copy the handler: a driver may unregister itself while it runs.
    InterruptHandler handler = it->second;
    handler(cpu);
  } else if (number >= 128 && interruptVector(number).segment == 0 && settings().audio && !hostNoted("audio")) {
    // A program calling a driver's interrupt that no driver took: the
    // music it asks for is silent. The PC says so, as a card would not
    // (without audio output, the PC has said why already).
    char text[200];
    std::snprintf(text, sizeof text,
                  "a program called interrupt %02Xh, where no MIDI driver is loaded: the music is silent "
                  "(options.dat's driver value 1 loads the General MIDI driver, 2 the FM chip's)",
                  number);
    hostNoteOnce("music", text);
  }
  // A bare IRET leaves the registers as loaded, and the processor's flags.
  regs = cpu;
}

void resetRealMemory() {
  std::fill(memory().begin(), memory().end(), std::uint8_t{0});
  handlers().clear();
  memory()[linearAddress(kBiosIret.segment, kBiosIret.offset)] = kIret;
  for (int n = 0; n < 128; ++n) setInterruptVector(n, kBiosIret);
  // 128-255 stay 0000:0000 until a driver takes one.
  dos::reset();
}

}  // namespace pc
