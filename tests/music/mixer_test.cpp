// The mixer levels over the three chips' layouts (through a recording
// device on the ports), the card's own chip at 220h, and the retrace delay.
#include <map>

#include "platform/ports.h"
#include "platform/vtime.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

// A mixer chip of any layout at 240h that records every access.
class RecordingMixer {
 public:
  static constexpr std::uint16_t kBase = 0x240;
  // The first port takes the register number and the second carries its data. An access to either
  // counts, so a test can tell a call that left the ports alone from one that wrote back the same
  // value.
  RecordingMixer() {
    pc::attachPorts(
        kBase + 4, kBase + 5,
        [this](std::uint16_t port) -> std::uint8_t {
          ++accesses;
          return port == kBase + 5 ? reg[index] : index;
        },
        [this](std::uint16_t port, std::uint8_t value) {
          ++accesses;
          if (port == kBase + 4) {
            index = value;
          } else {
            reg[index] = value;
            writes.push_back({index, value});
          }
        });
  }
  // The port handlers point into this object, so they have to go before it does; the next test
  // attaches a new one to the same ports.
  ~RecordingMixer() { pc::detachPorts(kBase + 4, kBase + 5); }
  std::map<std::uint8_t, std::uint8_t> reg;
  std::uint8_t index = 0;
  int accesses = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
};

// Bass and treble have four bits on type 3, in the upper half of the register, so the level is
// halved: 31 / 2 = 15 gives F0h. Read back, 7 gives 14, but the full 15 gives 31.
enum class Op { getMaster, setMaster, getFm, setFm, getVoice, setVoice, getBass, setBass, getTreble, setTreble };

struct LevelCase {
  const char* what;
  // 1, 2 and 3 choose a register layout and 0 is no chip, which gives error 6; a control that the
  // chip lacks gives 8. Type 3 has a register for each channel, with the volume in the top five
  // bits: 31 * 8 = F8h, and the low bits 05h are kept, giving FDh. The voice level of type 1 has
  // two bits: 16 / 8 = 2 in bits 2-1 turns F9h into FDh.
  std::int16_t mixerType;
  Op op;
  std::int16_t left, right;                    // set: the levels given
  std::map<std::uint8_t, std::uint8_t> before;  // registers
  std::map<std::uint8_t, std::uint8_t> after;   // registers expected (set) ...
  std::int16_t gotLeft, gotRight;               // ... or levels expected (get)
  std::int16_t error;                           // soundError, starting from 5
  bool portsTouched;
};

class LevelTest : public MusicTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, TranslatesBetweenTheScaleAndTheChip) {
  const LevelCase& c = GetParam();
  RecordingMixer chip;
  chip.reg = c.before;
  music::basePort = RecordingMixer::kBase;
  music::mixerType = c.mixerType;
  // Starting from a value that no row expects a call to set tells a cleared error from an
  // untouched one: the voice calls leave the 5 when a chip is present, while the other supported
  // controls set 0.
  music::soundError = 5;
  std::int16_t l = -99, r = -99;
  switch (c.op) {
    case Op::getMaster: music::getMasterVolume(l, r); break;
    case Op::setMaster: music::setMasterVolume(c.left, c.right); break;
    case Op::getFm: music::getFmVolume(l, r); break;
    case Op::setFm: music::setFmVolume(c.left, c.right); break;
    case Op::getVoice: music::getVoiceVolume(l, r); break;
    case Op::setVoice: music::setVoiceVolume(c.left, c.right); break;
    case Op::getBass: music::getBass(l, r); break;
    case Op::setBass: music::setBass(c.left, c.right); break;
    case Op::getTreble: music::getTreble(l, r); break;
    case Op::setTreble: music::setTreble(c.left, c.right); break;
  }
  EXPECT_EQ(music::soundError, c.error);
  EXPECT_EQ(chip.accesses > 0, c.portsTouched);
  for (const auto& [reg, value] : c.after) EXPECT_EQ(int(chip.reg[reg]), int(value)) << std::hex << int(reg);
  if (c.gotLeft != -99) {
    EXPECT_EQ(l, c.gotLeft);
    EXPECT_EQ(r, c.gotRight);
  }
}

constexpr std::int16_t kNone = -99;

// Type 2 keeps both channels in one register, three bits each: left 31 / 4 = 7 goes to bits 7-5
// and right 0 to bits 3-1, so 11h becomes F1h with bits 4 and 0 kept. Division rounds toward zero,
// so -3 / 4 is 0 and is written, while -4 / 4 is -1 and skips that channel. Read back, field 4
// gives 4 * 4 = 16, but the full field 7 gives 31 and not 28.
INSTANTIATE_TEST_SUITE_P(
    Chips, LevelTest,
    testing::Values(
        LevelCase{"1345 full", 2, Op::getMaster, 0, 0, {{0x22, 0xEE}}, {}, 31, 31, 0, true},
        LevelCase{"1345 half", 2, Op::getMaster, 0, 0, {{0x22, 0x99}}, {}, 16, 16, 0, true},
        LevelCase{"1345 keeps bits 0 and 4", 2, Op::setMaster, 31, 0, {{0x22, 0x11}}, {{0x22, 0xF1}}, kNone, 0, 0, true},
        LevelCase{"1345 negative quotient skips", 2, Op::setMaster, -4, 20, {{0x22, 0xEE}}, {{0x22, 0xEA}}, kNone, 0, 0, true},
        LevelCase{"1345 -3 is field 0", 2, Op::setMaster, -3, 20, {{0x22, 0xEE}}, {{0x22, 0x0A}}, kNone, 0, 0, true},
        LevelCase{"1345 FM register", 2, Op::setFm, 8, 40, {{0x26, 0x00}}, {{0x26, 0x4E}}, kNone, 0, 0, true},
        LevelCase{"1345 voice leaves the error", 2, Op::getVoice, 0, 0, {{0x04, 0x60}}, {}, 12, 0, 5, true},
        LevelCase{"1335 out of range: no access", 1, Op::setMaster, 40, 0, {{0x02, 0x81}}, {{0x02, 0x81}}, kNone, 0, 0, false},
        LevelCase{"1335 master field", 1, Op::setMaster, 31, 0, {{0x02, 0x81}}, {{0x02, 0x8F}}, kNone, 0, 0, true},
        LevelCase{"1335 one channel", 1, Op::getFm, 0, 0, {{0x06, 0x08}}, {}, 16, 16, 0, true},
        LevelCase{"1335 voice 2 bits full", 1, Op::getVoice, 0, 0, {{0x0A, 0x06}}, {}, 31, 31, 5, true},
        LevelCase{"1335 voice 2 bits", 1, Op::getVoice, 0, 0, {{0x0A, 0x02}}, {}, 8, 8, 5, true},
        LevelCase{"1335 voice set", 1, Op::setVoice, 16, 0, {{0x0A, 0xF9}}, {{0x0A, 0xFD}}, kNone, 0, 5, true},
        LevelCase{"1335 voice out of range: no access", 1, Op::setVoice, -1, 8, {{0x0A, 0xF9}}, {{0x0A, 0xF9}}, kNone, 0, 5, false},
        LevelCase{"1335 master negative: no access", 1, Op::setMaster, -1, 8, {{0x02, 0x81}}, {{0x02, 0x81}}, kNone, 0, 0, false},
        LevelCase{"1745 FM pair", 3, Op::setFm, 31, 16, {{0x34, 0x05}, {0x35, 0x05}}, {{0x34, 0xFD}, {0x35, 0x85}}, kNone, 0, 0, true},
        LevelCase{"1745 left out of range", 3, Op::setFm, 32, 16, {{0x34, 0x55}, {0x35, 0x00}}, {{0x34, 0x55}, {0x35, 0x80}}, kNone, 0, 0, true},
        LevelCase{"1745 right out of range", 3, Op::setMaster, 8, -1, {{0x30, 0x07}, {0x31, 0x55}}, {{0x30, 0x47}, {0x31, 0x55}}, kNone, 0, 0, true},
        LevelCase{"1745 master read", 3, Op::getMaster, 0, 0, {{0x30, 0xF8}, {0x31, 0x47}}, {}, 31, 8, 0, true},
        LevelCase{"1745 voice set leaves the error", 3, Op::setVoice, 3, 4, {}, {{0x32, 0x18}, {0x33, 0x20}}, kNone, 0, 5, true},
        LevelCase{"1745 bass", 3, Op::setBass, 31, 0, {{0x46, 0x05}, {0x47, 0xF5}}, {{0x46, 0xF5}, {0x47, 0x05}}, kNone, 0, 0, true},
        LevelCase{"1745 bass negative", 3, Op::setBass, -2, -2, {{0x46, 0x00}, {0x47, 0x00}}, {{0x46, 0xF0}, {0x47, 0xF0}}, kNone, 0, 0, true},
        LevelCase{"1745 treble read", 3, Op::getTreble, 0, 0, {{0x44, 0x70}, {0x45, 0xF0}}, {}, 14, 31, 0, true},
        LevelCase{"no chip", 0, Op::setMaster, 10, 10, {}, {}, kNone, 0, 6, false},
        LevelCase{"no chip get", 0, Op::getVoice, 0, 0, {}, {}, kNone, 0, 6, false},
        LevelCase{"no chip tone", 0, Op::getBass, 0, 0, {}, {}, kNone, 0, 6, false},
        LevelCase{"1345 has no bass", 2, Op::getBass, 0, 0, {}, {}, kNone, 0, 8, false},
        LevelCase{"1335 has no treble", 1, Op::setTreble, 4, 4, {}, {}, kNone, 0, 8, false}));

TEST_F(MusicTest, RegisterAccessGoesThroughIndexThenData) {
  RecordingMixer chip;
  chip.reg[0x22] = 0x5A;
  music::basePort = RecordingMixer::kBase;
  EXPECT_EQ(music::readMixer(0x122), 0x5A);  // the low byte is the register
  EXPECT_EQ(chip.index, 0x22);
  music::writeMixer(0x30, 0x1F8);
  EXPECT_EQ(chip.writes.back(), std::make_pair(std::uint8_t{0x30}, std::uint8_t{0xF8}));
  music::basePort = 0x260;  // nothing there: the bus reads FFh
  EXPECT_EQ(music::readMixer(0x22), 0xFF);
}

TEST_F(MusicTest, TheCardsChipAnswersBothLayoutsOnTheSameLevels) {
  music::basePort = 0x220;
  // The type only tells the module which registers to use; the card's chip answers both sets, so
  // switching it here reaches one level by two routes.
  music::mixerType = 3;
  std::int16_t l = 0, r = 0;
  music::getMasterVolume(l, r);
  EXPECT_GT(l, 20);  // audible from power on
  EXPECT_EQ(l, r);
  music::getFmVolume(l, r);
  EXPECT_EQ(l, 31);

  music::mixerType = 2;  // the older chip's registers on the same levels
  music::setMasterVolume(31, 8);
  music::mixerType = 3;
  music::getMasterVolume(l, r);
  EXPECT_EQ(l, 31);
  // 8 does not survive the older registers: 8 / 4 = 2 goes into a three-bit field, and 2 of 7 on
  // the five-bit scale comes out as 9.
  EXPECT_EQ(r, 9);
  music::setFmVolume(16, 0);
  music::mixerType = 2;
  music::getFmVolume(l, r);
  EXPECT_EQ(l, 16);
  EXPECT_EQ(r, 0);
  music::setVoiceVolume(31, 31);
  music::mixerType = 3;
  music::getVoiceVolume(l, r);
  EXPECT_EQ(l, 31);
  EXPECT_EQ(r, 31);

  // The FM level stood at 16 and 0; the reset puts it back to its power-on value of 31.
  music::writeMixer(0x00, 0);  // the chip's reset
  music::getFmVolume(l, r);
  EXPECT_EQ(l, 31);
}

TEST_F(MusicTest, WaitRetraceDuringARetraceWaitsForTheNextOne) {
  while (!pc::inVerticalRetrace()) pc::charge(100000);
  // The loop above leaves the machine inside a retrace, the case in which a wait that only checks
  // for one would return at once.
  const std::uint64_t refresh = pc::refreshCount();
  music::waitRetrace(1);
  EXPECT_TRUE(pc::inVerticalRetrace());
  EXPECT_EQ(pc::refreshCount(), refresh + 1);
  // This wait too begins inside a retrace, and the current one does not count: 1 + 3 makes 4
  // refreshes since the start.
  music::waitRetrace(3);
  EXPECT_EQ(pc::refreshCount(), refresh + 4);
  music::waitRetrace(0);
  music::waitRetrace(-2);
  EXPECT_EQ(pc::refreshCount(), refresh + 4);
}

}  // namespace
}  // namespace music_test
