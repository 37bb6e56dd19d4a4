// Loading a MIDI file into a DOS block and playing it through the drivers.
#include <string>

#include "music/music.h"
#include "platform/clock.h"
#include "platform/dos/files.h"
#include "platform/driver_functions.h"
#include "platform/vtime.h"

namespace music {
namespace {

using pc::kMidiPlaying;
using pc::kMidiStart;
using pc::kMidiStop;
using pc::kMidiVersion;
using pc::kSimPause;
using pc::kSimResume;

constexpr std::uint16_t kChunk = 0x4000;           // bytes per read call
constexpr std::uint16_t kChunkParagraphs = 0x400;  // the same in paragraphs
constexpr std::uint16_t kNameOffset = 0x0200;      // where the name lies in the data segment
constexpr std::int32_t kLargestBlock = 0x7FFF;     // a 16-bit signed paragraph count
constexpr float kPausedAtZero = 0.00001f;
constexpr float kDay = 86400.0f;

// The caller fills the other registers first. The driver's answer comes back in the same shared
// block, so it must be read before the next interrupt call.
void sbmidi(std::uint16_t function) {
  regs.bx = function;
  pc::callInterrupt(sbmidiInt, regs);
}

void sbsim(std::uint16_t function) {
  regs.bx = function;
  pc::callInterrupt(sbsimInt, regs);
}

// After an allocation, ax holds either the new block's segment or a DOS error code; 7 and 8 are
// the memory errors.
bool outOfMemory() { return regs.ax == 7 || regs.ax == 8; }

void allocate(std::int32_t paragraphs) {
  regs.ax = 0x4800;
  regs.bx = static_cast<std::uint16_t>(paragraphs);
  pc::callInterrupt(0x21, regs);
}

}  // namespace

void loadMidiFile(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".MID";
  const int file = pc::freeFileNumber();
  pc::openByteFile(name, file);
  const std::int32_t length = pc::fileLength(file);
  pc::closeFile(file);
  // An empty file is deleted and reported as error 1. On this path the name has no closing NUL yet
  // and musicSegment keeps its value.
  if (length == 0) {
    pc::deleteFile(name);
    soundError = 1;
    return;
  }
  // DOS needs the NUL to find the end of the name. The string is the caller's own, so the NUL
  // stays in it after the return.
  name.push_back('\0');

  // Rounds up to 16-byte paragraphs: 100 bytes take 7, while an exact 32 bytes take 3, one more
  // than needed.
  const std::int32_t paragraphs = length / 16 + 1;
  if (paragraphs > kLargestBlock) {
    // No block can be that large: refused as memory DOS cannot give.
    soundError = 2;
    musicSegment = 0;
    return;
  }
  allocate(paragraphs);
  if (outOfMemory()) {
    // A failed allocation leaves the largest free block, in paragraphs, in bx. For 50000 bytes
    // with 1000 paragraphs free, the heap must give up 50000 + 2048 - 16000 = 36048 bytes. If the
    // second try fails too, they go back to the heap.
    const std::int32_t need = length + 2048 - std::int32_t{regs.bx} * 16;
    pc::resizeHeap(-need);
    heapTaken = need;
    allocate(paragraphs);
    if (outOfMemory()) {
      pc::resizeHeap(need);
      soundError = 2;
      musicSegment = 0;
      return;
    }
  } else {
    heapTaken = 0;
  }
  musicSegment = regs.ax;

  // The name goes to DOS from the program's data segment.
  const std::uint16_t data = pc::programDataSegment();
  for (std::size_t i = 0; i < name.size(); ++i)
    pc::writeMemoryByte(data, static_cast<std::uint16_t>(kNameOffset + i), static_cast<std::uint8_t>(name[i]));
  regs.ax = 0x3D00;
  regs.ds = 0xFFFF;
  regs.dx = kNameOffset;
  pc::callInterrupt(0x21, regs);
  const std::uint16_t handle = regs.ax;

  std::uint16_t segment = musicSegment;
  // The offset stays 0 and the segment moves on by 0x400 paragraphs, so files over 64 KB need no
  // offset past 16 bits. A length of 40000 takes three reads, at p = 1, 16385 and 32769.
  for (std::int32_t p = 1; p <= length; p += kChunk) {
    pc::statement(4);
    regs.ax = 0x3F00;
    regs.bx = handle;
    regs.cx = kChunk;
    regs.ds = segment;
    regs.dx = 0;
    pc::callInterrupt(0x21, regs);
    segment = static_cast<std::uint16_t>(segment + kChunkParagraphs);
  }
  regs.ax = 0x3E00;
  regs.bx = handle;
  pc::callInterrupt(0x21, regs);
  soundError = 0;
}

void playMusic() {
  regs.dx = musicSegment;
  regs.ax = 0;
  sbmidi(kMidiStop);
  sbmidi(kMidiStart);
  if (regs.ax != 0) {
    soundError = 11;
    return;
  }
  musicStart = pc::clockSeconds();
  soundError = 0;
}

void keepMusicPlaying() {
  sbmidi(kMidiPlaying);
  // An answer of 0 means the driver is idle, so the music starts again from its beginning and
  // musicTime counts from 0.
  if (regs.ax == 0) playMusic();
}

// Returns -1 when the music has ended and 0 while it plays. With no music started it also returns
// 0, with soundError 3.
std::int16_t musicDone() {
  if (musicStart == 0.0f) {
    soundError = 3;
    return 0;
  }
  sbmidi(kMidiPlaying);
  return regs.ax == 0 ? -1 : 0;
}

void pauseMusic() {
  if (musicStart == 0.0f) {
    soundError = 3;
    return;
  }
  sbsim(kSimPause);
  // The time must be taken before musicStart is cleared, since musicTime works from it. A pause at
  // time 0 is stored as a tiny value, because 0 means not paused.
  pausedTime = musicTime();
  if (pausedTime == 0.0f) pausedTime = kPausedAtZero;
  musicStart = 0.0f;
  soundError = 0;
}

void resumeMusic() {
  if (pausedTime == 0.0f) return;
  sbsim(kSimResume);
  // Shifts the start so that the pause does not count: paused at 30 seconds and resumed at clock
  // 200, the start becomes 170.
  musicStart = pc::clockSeconds() - pausedTime;
  pausedTime = 0.0f;
  soundError = 0;
}

void stopMusic() {
  if (musicStart != 0.0f) {
    regs.dx = musicSegment;
    regs.ax = 0;
    sbmidi(kMidiStop);
    soundError = 0;
  } else {
    soundError = 3;
  }
  // The block is freed even when no music is playing, as after a pause. Clearing musicSegment
  // below keeps a second call from freeing it twice.
  if (musicSegment != 0) {
    regs.ax = 0x4900;
    regs.es = musicSegment;
    pc::callInterrupt(0x21, regs);
    pc::resizeHeap(heapTaken);
  }
  musicSegment = 0;
  musicStart = 0.0f;
}

float musicTime() {
  if (pausedTime > 0.0f) {
    soundError = 0;
    return pausedTime;
  }
  if (musicStart != 0.0f) {
    float t = pc::clockSeconds();
    // The clock returns to 0 at midnight: a start at 86390 and a reading of 20 give 86420 - 86390
    // = 30 seconds.
    if (t - musicStart < 0.0f) t = t + kDay;
    soundError = 0;
    return t - musicStart;
  }
  soundError = 3;
  return 0.0f;
}

std::int16_t queryMidiDriver() {
  sbmidi(kMidiVersion);
  return static_cast<std::int16_t>(regs.ax);
}

}  // namespace music
