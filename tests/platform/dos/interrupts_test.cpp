// Software interrupts as programs call them (the data segment standing in
// for FFFFh, vectors without a handler), and DOS's interrupt 21h: failures
// with the carry set and an error code, opens that stay on the drive, reads
// that stop at the top of real memory.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos/realmem.h"
#include "tests/platform/pc_fixture.h"

namespace pc::test {
namespace {

class InterruptsTest : public PcDirTest {};

std::string bytes(std::size_t n) {
  std::string b(n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 7 + i / 256);
  return b;
}

// Puts `name` and a zero byte at 9000h:0000, where ds:dx points.
void putName(const std::string& name) {
  for (std::uint16_t i = 0; i <= name.size(); ++i)
    writeMemoryByte(0x9000, i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

TEST_F(InterruptsTest, TwentyFiveAndTwentySixHexAndAboveTwoFiftyFiveDoNothing) {
  for (int n : {37, 38, 256, 300}) {
    RegisterBlock regs{0x3500, 1, 2, 3, 4, 5, 6, 7, 0xFFFF, 0xFFFF};
    callInterrupt(n, regs);
    EXPECT_EQ(regs.ax, 0x3500) << n;
    EXPECT_EQ(regs.ds, 0xFFFF) << n;
    EXPECT_EQ(regs.es, 0xFFFF) << n;
    EXPECT_EQ(regs.flags, 7) << n;
  }
}

TEST_F(InterruptsTest, DataSegmentStandsInForMinusOneAndStaysInTheBlock) {
  const FarPointer spy{0x9000, 0x0010};
  RegisterBlock seen;
  registerInterruptHandler(spy, [&](RegisterBlock& r) {
    seen = r;
    r.ax = 0x1234;
    r.flags |= kCarryFlag;
  });
  setInterruptVector(0xF0, spy);
  RegisterBlock regs{1, 2, 3, 4, 5, 6, 7, 0, 0xFFFF, 0x0040};
  callInterrupt(0xF0, regs);
  EXPECT_EQ(seen.ds, programDataSegment());
  EXPECT_NE(seen.ds, 0xFFFF);
  EXPECT_EQ(seen.es, 0x0040);
  EXPECT_EQ(seen.di, 7);
  EXPECT_EQ(regs.ds, programDataSegment());
  EXPECT_EQ(regs.ax, 0x1234);
  EXPECT_TRUE(regs.flags & kCarryFlag);
}

TEST_F(InterruptsTest, AVectorWithoutHandlerReturnsTheRegistersAsTheyWere) {
  // The block's flags are never loaded: a carry left by an earlier call
  // does not come back.
  const RegisterBlock before{5, 11, 3, 0x2000, 4, 5, 6, 0x0203, 0x1000, 0x2000};
  for (int n : {0x80, 0xFF, 0x10}) {
    RegisterBlock regs = before;
    callInterrupt(n, regs);
    EXPECT_EQ(regs.ax, before.ax);
    EXPECT_EQ(regs.bx, before.bx);
    EXPECT_EQ(regs.es, before.es);
    EXPECT_EQ(regs.flags & kCarryFlag, 0) << n;
  }
}

TEST_F(InterruptsTest, DosFailuresComeWithCarryAndACode) {
  struct Case {
    std::uint16_t ax, bx;
    std::uint16_t error;
    bool brokenChain = false;  // the first memory control block overwritten
  };
  const Case cases[] = {{0x3F00, 99, 6},          {0x3E00, 3, 6},          {0x4900, 0, 9},
                        {0x3D00, 0, 2},           {0x7700, 0, 1},          {0x4800, 0x10, 7, true},
                        {0x4900, 0, 7, true}};
  for (const Case& c : cases) {
    const std::uint8_t kind = readMemoryByte(0x0100, 0);
    if (c.brokenChain) writeMemoryByte(0x0100, 0, 'X');
    RegisterBlock regs{};
    regs.ax = c.ax;
    regs.bx = c.bx;
    regs.es = 0x0123;
    regs.ds = 0xFFFF;
    regs.dx = 0x300;  // an empty name
    callInterrupt(0x21, regs);
    writeMemoryByte(0x0100, 0, kind);
    EXPECT_TRUE(regs.flags & kCarryFlag) << std::hex << c.ax;
    EXPECT_EQ(regs.ax, c.error) << std::hex << c.ax;
  }
}

// The open reaches the same drive as every other service: only regular
// files of the game directory, never waiting on a FIFO.
TEST_F(InterruptsTest, DosOpenStaysOnTheDrive) {
  writeFile("DATA.MID", bytes(16));
  ASSERT_EQ(mkfifo("pipe.mid", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "zero.mid");
  struct Case {
    const char* name;
    std::uint16_t error;  // 0: opened
  };
  const Case cases[] = {{"C:\\data.mid", 0}, {"\\DATA.MID", 0}, {"..\\data.mid", 3}, {"/etc/passwd", 3},
                        {"A:DATA.MID", 3},   {"zero.mid", 2},     {"pipe.mid", 5},        {"nothing.mid", 2}};
  for (const Case& c : cases) {
    putName(c.name);
    RegisterBlock regs{0x3D00, 0, 0, 0, 0, 0, 0, 0, 0x9000, 0};
    callInterrupt(0x21, regs);
    if (c.error == 0) {
      EXPECT_FALSE(regs.flags & kCarryFlag) << c.name;
      regs = RegisterBlock{0x3E00, regs.ax, 0, 0, 0, 0, 0, 0, 0, 0};
      callInterrupt(0x21, regs);
    } else {
      EXPECT_TRUE(regs.flags & kCarryFlag) << c.name;
      EXPECT_EQ(regs.ax, c.error) << c.name;
    }
  }
}

TEST_F(InterruptsTest, DosReadsStopAtTheTopOfRealMemory) {
  writeFile("DATA.MID", bytes(4000));
  putName("data.mid");
  RegisterBlock regs{0x3D00, 0, 0, 0, 0, 0, 0, 0, 0x9000, 0};
  callInterrupt(0x21, regs);
  ASSERT_FALSE(regs.flags & kCarryFlag);
  const std::uint16_t handle = regs.ax;
  writeMemoryByte(0x0000, 0x0000, 0x5A);
  regs = RegisterBlock{0x3F00, handle, 4000, 0xFFF0, 0, 0, 0, 0, 0xFFFF, 0};
  regs.ds = 0xF000;
  callInterrupt(0x21, regs);
  EXPECT_EQ(regs.ax, 0x10);                 // the last 16 bytes below 1 MiB
  EXPECT_EQ(readMemoryByte(0, 0), 0x5A);  // nothing wrapped round
}

}  // namespace
}  // namespace pc::test
