// Finding the drivers among vectors 128-255 by name and by entry code.
#include "platform/dos/realmem.h"
#include "platform/sound/card.h"
#include "platform/sound/driver_images.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

using pc::FarPointer;
using pc::sound::EntryForm;

// A fake driver: a block with a name and entry code, its vector set.
FarPointer placeCode(int vector, const pc::sound::EntryImage& code, const char* name = nullptr,
                     std::uint16_t nameOffset = 0) {
  // 30h paragraphs are 768 bytes, so the code at 200h has the last 256 of them to itself.
  const pc::DosAllocation a = pc::dosAllocate(0x30, 8);
  EXPECT_EQ(a.error, 0);
  // The name is written without its closing zero. A null name writes none, which leaves the entry
  // code as the only thing to recognise the block by.
  if (name)
    for (std::uint16_t i = 0; name[i]; ++i)
      pc::writeMemoryByte(a.segment, static_cast<std::uint16_t>(nameOffset + i), static_cast<std::uint8_t>(name[i]));
  // The code lies clear of both names (0000h and 0103h).
  pc::writeMemory(pc::linearAddress(a.segment, 0x200), code.data(), code.size());
  // The vector points at the code, not at the name. A name is therefore found through the vector's
  // segment alone, at its fixed offset there.
  const FarPointer entry{a.segment, 0x200};
  pc::setInterruptVector(vector, entry);
  return entry;
}

// Lays the four images end to end, in the order the shipped file is checked for at the end of
// these tests. The resize then pads or cuts to exactly the size asked for, so a caller can make a
// file that is one byte off.
void writeDriversDat(std::size_t size = 1024) {
  std::vector<std::uint8_t> bytes;
  for (EntryForm f : {EntryForm::pauseResume, EntryForm::midi, EntryForm::midiOld, EntryForm::midiCompact}) {
    const auto image = pc::sound::entryImage(f);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  bytes.resize(size, 0x90);
  writeFile("DRIVERS.DAT", bytes);
}

struct Found {
  std::int16_t midi, sim, error;
};

Found detect() {
  // -1 is neither a vector nor the 0 that means not found, so a result that detectDrivers left
  // unwritten would show.
  std::int16_t midi = -1, sim = -1;
  music::detectDrivers(midi, sim);
  return {midi, sim, music::soundError};
}

TEST_F(MusicTest, NothingFoundWithoutDriversOrReferenceFile) {
  const Found f = detect();
  EXPECT_EQ(f.midi, 0);
  EXPECT_EQ(f.sim, 0);
  EXPECT_EQ(f.error, 1);
  // Looking for the file must not create it: a leftover empty one would be taken for a reference
  // file of wrong length next time.
  EXPECT_FALSE(fileExists("DRIVERS.DAT"));  // the open's empty file is gone again
}

TEST_F(MusicTest, ReferenceFileOfWrongLengthIsCorruptAndNamesStillCount) {
  placeCode(0x85, pc::sound::entryImage(EntryForm::midi), "SBMIDI");
  // One byte to either side of the right length of 1024. The block carries both name and code, but
  // with the file refused only the name can lead to 85h.
  for (std::size_t size : {1023u, 1025u}) {
    writeDriversDat(size);
    const Found f = detect();
    EXPECT_EQ(f.error, 9) << size;
    EXPECT_EQ(f.midi, 0x85) << size;
    EXPECT_EQ(f.sim, 0) << size;
    // A corrupt file stays on the disk as it was, unlike the empty one that a failed open leaves.
    EXPECT_EQ(readFile("DRIVERS.DAT").size(), size);
  }
}

TEST_F(MusicTest, EntryCodeMatchesWhateverSitsAtTheSixPatchedBytes) {
  writeDriversDat();
  pc::sound::EntryImage code = pc::sound::entryImage(EntryForm::midi);
  // XOR with a nonzero value changes each of these bytes whatever it held, so the match can't come
  // from a byte that happened to agree.
  for (int p : pc::sound::kPatchedPositions) code[static_cast<std::size_t>(p)] ^= 0xA5;
  placeCode(0x90, code);
  // The pauseResume image identifies the sim driver; the three midi forms identify the midi one.
  placeCode(0x91, pc::sound::entryImage(EntryForm::pauseResume));
  const Found f = detect();
  EXPECT_EQ(f.midi, 0x90);
  EXPECT_EQ(f.sim, 0x91);
  EXPECT_EQ(f.error, 0);
}

TEST_F(MusicTest, OneOtherByteSpoilsTheMatch) {
  writeDriversDat();
  pc::sound::EntryImage code = pc::sound::entryImage(EntryForm::midiCompact);
  // A single flipped bit is enough. The block has no name, so nothing else could make 90h count.
  code[16] ^= 1;
  placeCode(0x90, code);
  EXPECT_EQ(detect().midi, 0);
}

TEST_F(MusicTest, ByNameTheLowerVectorWinsAndLowVectorsAreNeverLookedAt) {
  const FarPointer named = placeCode(0xA0, {}, "SBMIDI");
  // Two vectors now lead to the same named block, and the one met first going upwards, 9Ah, is
  // reported rather than A0h.
  pc::setInterruptVector(0x9A, named);
  // Both lie below 128. If the scan started lower, the results would be 60h and 61h instead of 9Ah
  // and 0.
  placeCode(0x60, {}, "SBMIDI");
  placeCode(0x61, {}, "SBSIM", 0x103);
  Found f = detect();
  EXPECT_EQ(f.midi, 0x9A);
  EXPECT_EQ(f.sim, 0);
  // The error tells of the absent reference file even though a driver was found by name.
  EXPECT_EQ(f.error, 1);
}

TEST_F(MusicTest, WithImagesALaterMatchReplacesAName) {
  writeDriversDat();
  // The name at 82h settles only midi. With sim still unknown the scan goes on, and the code at
  // 88h takes over before 89h completes the pair.
  placeCode(0x82, {}, "SBMIDI");
  placeCode(0x88, pc::sound::entryImage(EntryForm::midiOld));
  placeCode(0x89, pc::sound::entryImage(EntryForm::pauseResume));
  const Found f = detect();
  EXPECT_EQ(f.midi, 0x88);
  EXPECT_EQ(f.sim, 0x89);
}

TEST_F(MusicTest, OnceBothAreKnownTheScanEnds) {
  // Found by name at 82h and 83h, or by code at 90h and 91h: the matching
  // code at 88h and 98h comes after the end and replaces nothing.
  struct Case {
    bool byName;
    std::int16_t midi, sim;
  };
  for (const Case& c : {Case{true, 0x82, 0x83}, Case{false, 0x90, 0x91}}) {
    // A fresh machine for each case: the names left at 82h and 83h would otherwise end the second
    // scan before it reached 90h.
    powerOn(testSettings());
    writeDriversDat();
    if (c.byName) {
      placeCode(0x82, {}, "SBMIDI");
      placeCode(0x83, {}, "SBSIM", 0x103);
      placeCode(0x88, pc::sound::entryImage(EntryForm::midi));
    } else {
      placeCode(0x90, pc::sound::entryImage(EntryForm::midi));
      placeCode(0x91, pc::sound::entryImage(EntryForm::pauseResume));
    }
    // Decoys for both cases. A scan that ran on would report 98h and 99h, since a later code match
    // replaces an earlier find.
    placeCode(0x98, pc::sound::entryImage(EntryForm::midiOld));
    placeCode(0x99, pc::sound::entryImage(EntryForm::pauseResume));
    const Found f = detect();
    EXPECT_EQ(f.midi, c.midi) << c.byName;
    EXPECT_EQ(f.sim, c.sim) << c.byName;
  }
}

TEST_F(MusicTest, EntryCodeIsReadWrappingWithinItsSegment) {
  // The code starts 64 bytes below the segment's end and goes on at its
  // start; the same bytes laid out straight on past the end do not match.
  writeDriversDat();
  const pc::sound::EntryImage code = pc::sound::entryImage(EntryForm::midi);
  struct Case {
    int vector;
    std::uint16_t segment;
    bool wrapped;
    std::int16_t found;
  };
  for (const Case& c : {Case{0xA0, 0x5000, true, 0xA0}, Case{0xA1, 0x6000, false, 0}}) {
    for (std::uint16_t i = 0; i < code.size(); ++i) {
      // The cast makes the offset wrap: i = 63 gives FFFFh and i = 64 gives 0000h. In the straight
      // layout byte 64 lands at linear 70000h instead of 60000h, where segment 6000h begins.
      const auto offset = static_cast<std::uint16_t>(0xFFC0 + i);
      const std::uint32_t at = c.wrapped ? pc::linearAddress(c.segment, offset)
                                         : pc::linearAddress(c.segment, 0xFFC0) + i;
      pc::writeMemory(at, &code[i], 1);
    }
    pc::setInterruptVector(c.vector, FarPointer{c.segment, 0xFFC0});
    EXPECT_EQ(detect().midi, c.found) << c.wrapped;
    // Cleared so that the match at A0h can't answer for A1h in the second case.
    pc::setInterruptVector(c.vector, FarPointer{});
  }
}

TEST_F(MusicTest, ResidentStandInsAreFoundBothWays) {
  writeFamilyFmBank();
  for (auto sound : {pc::sound::DriverSound::generalMidi, pc::sound::DriverSound::opl3}) {
    const auto d = pc::sound::loadResidentDrivers(sound);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->midiVector, 0x80);
    EXPECT_EQ(d->simVector, 0x81);
    // The second round would still have the file from the first, and the names would then not be
    // tested alone.
    std::filesystem::remove("DRIVERS.DAT");
    Found f = detect();  // by their names
    EXPECT_EQ(f.midi, 0x80);
    EXPECT_EQ(f.sim, 0x81);
    writeDriversDat();
    f = detect();  // and by their entry code
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(f.midi, 0x80);
    EXPECT_EQ(f.sim, 0x81);
    // Unloading has to clear both vectors, as the next round expects its drivers at 80h and 81h
    // again.
    EXPECT_TRUE(pc::sound::unloadResidentDrivers());
    EXPECT_EQ(pc::interruptVector(0x80), FarPointer{});
    EXPECT_EQ(pc::interruptVector(0x81), FarPointer{});
  }
}

#ifdef PC_GAME_DIR
TEST(ShippedReferenceFile, HoldsTheStandInsEntryCode) {
  const std::vector<std::uint8_t> shipped = readFile(std::string(PC_GAME_DIR) + "/DRIVERS.DAT");
  if (shipped.empty()) GTEST_SKIP() << "the game directory is not laid out";
  // The length must be certain before the comparison below, which reads through iterators and has
  // no bounds check of its own.
  ASSERT_EQ(shipped.size(), 1024u);
  std::size_t at = 0;
  for (EntryForm f : {EntryForm::pauseResume, EntryForm::midi, EntryForm::midiOld, EntryForm::midiCompact}) {
    const auto image = pc::sound::entryImage(f);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), shipped.begin() + static_cast<std::ptrdiff_t>(at)));
    at += image.size();
  }
}
#endif

TEST_F(MusicTest, GetVectorThroughDos) {
  pc::setInterruptVector(0xC3, FarPointer{0x1234, 0xABCD});
  std::int32_t segment = 0, offset = 0;
  // The results are 32 bits wide, so ABCDh arrives as 43981 and not as a negative number.
  music::getVector(0xC3, segment, offset);
  EXPECT_EQ(segment, 0x1234);
  EXPECT_EQ(offset, 0xABCD);
  // segment still holds 1234h from the first call, so the 0 shows that an unset vector is really
  // written back.
  music::getVector(0xC4, segment, offset);
  EXPECT_EQ(segment, 0);
}

}  // namespace
}  // namespace music_test
