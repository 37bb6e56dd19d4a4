// Card settings from BLASTER, the card type, and the module's texts.
#include <optional>

#include "platform/dos/files.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

using music::soundError;

// One BLASTER text and what must come out of it. The numbers are decimal here, while the A and P
// fields of the text are read as hex: A220 gives 544 and P330 gives 816.
struct BlasterCase {
  std::optional<std::string> blaster;  // nullopt: not set
  std::int16_t base, irq, dma, highDma, type, port, mixer, error;
};

class BlasterTest : public MusicTest, public testing::WithParamInterface<BlasterCase> {};

TEST_P(BlasterTest, ReadsTheSixSettingsAndDerivesTheMixer) {
  const BlasterCase& c = GetParam();
  pc::clearEnvironment();
  if (c.blaster) pc::setEnvironmentValue("BLASTER", *c.blaster);
  // No row expects -1 or an error of 99, so a value the call fails to write shows up as a
  // mismatch, even when the variable is not set.
  std::int16_t base = -1, irq = -1, dma = -1, highDma = -1, type = -1, port = -1;
  soundError = 99;
  music::readSoundSettings(base, irq, dma, highDma, type, port);
  EXPECT_EQ(base, c.base);
  EXPECT_EQ(irq, c.irq);
  EXPECT_EQ(dma, c.dma);
  EXPECT_EQ(highDma, c.highDma);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(port, c.port);
  EXPECT_EQ(music::mixerType, c.mixer);
  EXPECT_EQ(soundError, c.error);
}

// Without a usable T the type follows from the other fields. A nonzero H gives 6, as in the A240
// and A250 rows; without H, A260 with D1 gives 3, while A210 with D1, or A230 without D, gives 1.
// The mixer then follows the type: 1 and 3 give 1, 2 and 4 give 2, 6 and 9 give 3. Type 1 also
// leaves error 6.
INSTANTIATE_TEST_SUITE_P(
    Variables, BlasterTest,
    testing::Values(BlasterCase{"A220 I5 D1 H5 P330 T6", 544, 5, 1, 5, 6, 816, 3, 0},
                    BlasterCase{"a220 i7 d1 t3", 544, 7, 1, 0, 3, 0, 1, 0},
                    BlasterCase{std::nullopt, 0, 0, 0, 0, 4, 0, 2, 0},
                    BlasterCase{"A240 I5 D1 H5", 576, 5, 1, 5, 6, 0, 3, 0},
                    BlasterCase{"A260 D1", 608, 0, 1, 0, 3, 0, 1, 0},
                    BlasterCase{"A250 D1 H7", 592, 0, 1, 7, 6, 0, 3, 0},
                    BlasterCase{"A210 I5 D1", 528, 5, 1, 0, 1, 0, 1, 6},
                    BlasterCase{"A230", 560, 0, 0, 0, 1, 0, 1, 6},
                    // A letter as the last character is not read.
                    BlasterCase{"A220 I10 D1 T", 544, 10, 1, 0, 4, 0, 2, 0},
                    BlasterCase{"D1 I5", 0, 5, 1, 0, 4, 0, 2, 0},
                    // The field after a blank: " 22" reads 22, so 22h.
                    BlasterCase{"A 220", 34, 0, 0, 0, 4, 0, 2, 0},
                    // T0 is no type; T9 only this way.
                    BlasterCase{"A220 T0", 544, 0, 0, 0, 4, 0, 2, 0},
                    BlasterCase{"A220 T9", 544, 0, 0, 0, 9, 0, 3, 0},
                    // A letter without digits gives 0; the later letter wins.
                    BlasterCase{"Ax I5 I7", 0, 7, 0, 0, 4, 0, 2, 0},
                    BlasterCase{"T2", 0, 0, 0, 0, 2, 0, 2, 0},
                    // Reading stops at the first non-digit; blanks inside are skipped.
                    BlasterCase{"A2,0 I1x P3 3", 2, 1, 0, 0, 4, 0x33, 2, 0}));

TEST_F(MusicTest, SetCardTypeAcceptsOneToEightOnly) {
  struct Case {
    std::int16_t type, cardType, mixer, error;
  };
  // Type 1 is stored and yet reports error 6, so an error does not mean that the type was refused.
  // A refused type gives error 10 and leaves both card type and mixer at the 2 set before the
  // call.
  const Case cases[] = {{3, 3, 1, 0}, {5, 5, 2, 0}, {1, 1, 1, 6}, {6, 6, 3, 0}, {8, 8, 3, 0},
                        {9, 2, 2, 10}, {0, 2, 2, 10}, {-1, 2, 2, 10}};
  for (const Case& c : cases) {
    music::cardType = 2;
    music::mixerType = 2;
    // Cleared for each row, so that an error left by the row before cannot pass for this one's.
    soundError = 0;
    music::setCardType(c.type);
    EXPECT_EQ(music::cardType, c.cardType) << c.type;
    EXPECT_EQ(music::mixerType, c.mixer) << c.type;
    EXPECT_EQ(soundError, c.error) << c.type;
  }
}

TEST_F(MusicTest, TextsForEveryCodeAndUnknownOnes) {
  const std::pair<std::int16_t, const char*> errors[] = {
      {0, "NO ERROR"}, {1, "FILE DOES NOT EXIST"}, {2, "OUT OF MEMORY"}, {3, "NO MIDI FILE PLAYING"},
      {4, "INVALID SBMIDI INTERRUPT"}, {5, "INVALID SBSIM INTERRUPT"}, {6, "NO MIXER CHIP"},
      {7, "COULD NOT DETECT SOUND CARD"}, {8, "FEATURE UNAVAILABLE"}, {9, "FILE IS CORRUPT"},
      {10, "INVALID SOUND CARD TYPE"}, {11, "COULD NOT PLAY MUSIC"}, {12, "UNKNOWN ERROR"},
      {-1, "UNKNOWN ERROR"}};
  for (const auto& [code, text] : errors) {
    soundError = code;
    EXPECT_EQ(music::errorText(), text);
    // Looking up the text must not clear or change the code, not even an unknown one.
    EXPECT_EQ(soundError, code);
  }
  const std::pair<std::int16_t, const char*> chips[] = {
      {0, "No Mixer Chip Detected"}, {1, "CT1335"}, {2, "CT1345"}, {3, "CT1745"}, {4, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [type, name] : chips) {
    music::mixerType = type;
    EXPECT_EQ(music::mixerChipName(), name);
  }
  const std::pair<std::int16_t, const char*> cards[] = {
      {1, "Sound Blaster 1.0/1.5"}, {2, "Sound Blaster Pro"}, {3, "Sound Blaster 2.0"},
      {4, "Sound Blaster Pro 2"}, {5, "Sound Blaster Pro 2"}, {6, "Sound Blaster 16/32/AWE32/AWE64"},
      {7, "Unknown"}, {8, "Unknown"}, {0, "Unknown"}};
  // The card name has to come from the argument: were the global 6 used instead, the rows for 7, 8
  // and 0 would not give "Unknown".
  music::cardType = 6;
  for (const auto& [type, name] : cards) EXPECT_EQ(music::cardName(type), name);
}

TEST_F(MusicTest, BitsOfBothBytes) {
  std::int16_t v = 0;
  music::setBit(v, 3, 1);
  // A nonzero value sets just the one bit: 5 at bit 12 adds 0x1000, not 5 shifted up. With bit 3
  // that makes 0x1008.
  music::setBit(v, 12, 5);
  EXPECT_EQ(static_cast<std::uint16_t>(v), 0x1008);
  EXPECT_EQ(music::getBit(v, 12), 1);
  EXPECT_EQ(music::getBit(v, 11), 0);
  // Bit 15 was clear and becomes set, bit 3 was set and becomes clear: 0x1008 turns into 0x9000.
  // Bit 15 is the sign of the 16-bit value, hence the casts to unsigned before comparing.
  music::toggleBit(v, 15);
  music::toggleBit(v, 3);
  EXPECT_EQ(static_cast<std::uint16_t>(v), 0x9000);
  music::setBit(v, 12, 0);
  EXPECT_EQ(static_cast<std::uint16_t>(v), 0x8000);
}

}  // namespace
}  // namespace music_test
