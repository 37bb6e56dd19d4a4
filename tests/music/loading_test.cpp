// Loading a MIDI file into a DOS block: names, chunked reads, and the heap
// given to DOS when the first request fails and taken back at the stop.
#include <filesystem>

#include "platform/dos/realmem.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

using pc::FarPointer;

// Records every DOS call of the module on its way to DOS.
class DosSpy {
 public:
  DosSpy() {
    // The old vector must be saved before 21h is replaced; taken afterwards, it would lead back to
    // the spy and forwarding would never end.
    pc::setInterruptVector(kForward, pc::interruptVector(0x21));
    pc::registerInterruptHandler(kSpy, [this](pc::RegisterBlock& r) {
      // Copied before the call goes on, so the record holds what the module asked for and not what
      // DOS answered.
      calls.push_back(r);
      pc::callInterrupt(kForward, r);
    });
    pc::setInterruptVector(0x21, kSpy);
  }
  // Picks the recorded calls by AH, where DOS takes its function number, and keeps them in the
  // order they were made.
  std::vector<pc::RegisterBlock> withFunction(std::uint8_t function) const {
    std::vector<pc::RegisterBlock> out;
    for (const auto& r : calls)
      if ((r.ax >> 8) == function) out.push_back(r);
    return out;
  }
  std::vector<pc::RegisterBlock> calls;

 private:
  static constexpr int kForward = 0xEF;
  static constexpr FarPointer kSpy{0x9F00, 0x0000};
};

// i * 7 alone repeats every 256 bytes; adding i / 256 sets the pages apart. Byte 0 is 0, byte 256
// is 1 and byte 16384 is 64, so a chunk loaded to the wrong place shows in the comparison.
std::vector<std::uint8_t> bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return b;
}

TEST_F(MusicTest, NameGetsItsExtensionAndAZero) {
  struct Case {
    std::string name, after;
  };
  // A dot anywhere in the name keeps .MID from being added, even one in the directory part as in
  // sub.d/TUNE. The zero is appended to the string in each case.
  const Case cases[] = {{"TUNE", std::string("TUNE.MID") + '\0'},
                        {"tune.x", std::string("tune.x") + '\0'},
                        {"sub.d/TUNE", std::string("sub.d/TUNE") + '\0'}};
  std::filesystem::create_directory("sub.d");
  writeFile("sub.d/TUNE", tinyMidi());
  writeFile("TUNE.MID", tinyMidi());
  writeFile("tune.x", tinyMidi());
  for (const Case& c : cases) {
    // loadMidiFile changes the string it is given, so it gets a copy.
    std::string name = c.name;
    music::loadMidiFile(name);
    EXPECT_EQ(name, c.after);
    EXPECT_EQ(music::soundError, 0) << c.name;
    music::stopMusic();
  }
}

TEST_F(MusicTest, MissingOrEmptyFileLeavesNothingBehind) {
  writeFile("EMPTY.MID", {});
  for (std::string name : {"MENUMUSA", "EMPTY"}) {
    // A marker value: a load that fails for want of a file must leave the segment alone. An empty
    // file counts as a missing one, with the same error 1.
    music::musicSegment = 0x1234;
    music::loadMidiFile(name);
    EXPECT_EQ(music::soundError, 1);
    EXPECT_EQ(music::musicSegment, 0x1234);
    EXPECT_FALSE(fileExists(name));
  }
}

TEST_F(MusicTest, ReadsInChunksOfSixteenKilobytesStraightIntoTheBlock) {
  struct Case {
    std::size_t length;
    std::uint16_t paragraphs;
    std::size_t reads;
  };
  DosSpy spy;
  // The block is length / 16 + 1 paragraphs, so an exact multiple gets one to spare: 16384 / 16 +
  // 1 = 1025. Reads are the length over 16384 rounded up; a file of exactly one chunk needs no
  // second read to find its end.
  for (const Case& c : {Case{16384, 1025, 1}, Case{16385, 1025, 2}, Case{40000, 2501, 3}, Case{15, 1, 1}}) {
    const std::vector<std::uint8_t> file = bytes(c.length);
    writeFile("DATA.MID", file);
    spy.calls.clear();
    std::string name = "DATA";
    music::loadMidiFile(name);
    ASSERT_EQ(music::soundError, 0);
    const auto block = pc::dosBlockAt(music::musicSegment);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->paragraphs, c.paragraphs) << c.length;
    const auto reads = spy.withFunction(0x3F);
    ASSERT_EQ(reads.size(), c.reads) << c.length;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      // The segment moves and the offset stays 0: 400h paragraphs are 16384 bytes, so the third
      // read goes to musicSegment + 800h. Each read asks for the full 4000h, even the last, where
      // DOS delivers only what is left.
      EXPECT_EQ(reads[i].ds, music::musicSegment + 0x400 * i);
      EXPECT_EQ(reads[i].dx, 0);
      EXPECT_EQ(reads[i].cx, 0x4000);
    }
    EXPECT_EQ(spy.withFunction(0x3E).size(), 1u);
    std::vector<std::uint8_t> loaded(c.length);
    pc::readMemory(pc::linearAddress(music::musicSegment, 0), loaded.data(), loaded.size());
    EXPECT_EQ(loaded, file);
    music::stopMusic();
  }
}

TEST_F(MusicTest, HeapGoesToDosWhenTheFirstRequestFailsAndComesBackExactly) {
  writeFile("BIG.MID", bytes(20000));
  const std::int32_t heapBefore = pc::heapSize();
  ASSERT_GT(heapBefore, 100000);
  // With nothing free the first request is bound to fail, which is what sends the module to the
  // heap; the two recorded 48h calls are that failure and the retry.
  ASSERT_EQ(pc::dosLargestFree(), 0);  // the program holds the free memory
  DosSpy spy;
  std::string name = "BIG";
  music::loadMidiFile(name);
  const auto requests = spy.withFunction(0x48);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(music::soundError, 0);
  // The file's length and 2048 more, 22048 bytes. This is the amount the stop has to give back to
  // the heap.
  EXPECT_EQ(music::heapTaken, 20000 + 2048);
  EXPECT_NE(music::musicSegment, 0);
  EXPECT_LT(pc::heapSize(), heapBefore - 20000);
  music::stopMusic();
  EXPECT_EQ(music::musicSegment, 0);
  EXPECT_EQ(pc::heapSize(), heapBefore);
  EXPECT_EQ(pc::dosLargestFree(), 0);
}

TEST_F(MusicTest, NothingTakenBackWhenTheFirstRequestSucceeds) {
  writeFile("BIG.MID", bytes(20000));
  // Room is made by the test and not by the module, so heapTaken stays 0 and the stop must not
  // grow the heap by these 100000 bytes.
  const std::int32_t heap = pc::resizeHeap(-100000);  // DOS has room already
  std::string name = "BIG";
  music::loadMidiFile(name);
  EXPECT_EQ(music::heapTaken, 0);
  EXPECT_EQ(music::soundError, 0);
  music::stopMusic();
  EXPECT_EQ(pc::heapSize(), heap);
}

TEST_F(MusicTest, OutOfMemoryWhenEvenTheHeapCannotMakeRoom) {
  // Something resident holds nearly all memory: the program has no heap.
  ASSERT_EQ(pc::dosAllocate(0x9800, 8).error, 0);
  writeFile("BIG.MID", bytes(30000));
  // Taken after the big block is in place, as the baseline: a load that fails must undo whatever
  // it tried with the heap and with DOS.
  const std::int32_t heap = pc::heapSize();
  const std::uint16_t largest = pc::dosLargestFree();
  std::string name = "BIG";
  music::loadMidiFile(name);
  EXPECT_EQ(music::soundError, 2);
  EXPECT_EQ(music::musicSegment, 0);
  EXPECT_EQ(pc::heapSize(), heap);
  EXPECT_EQ(pc::dosLargestFree(), largest);
}

TEST_F(MusicTest, ABrokenMemoryChainIsOutOfMemoryToo) {
  // DOS answers 7 instead of 8; the module takes either as a failure.
  writeFile("TUNE.MID", tinyMidi());
  // A control block begins with 'M', or 'Z' for the last in the chain. Any other letter makes DOS
  // report the chain as destroyed.
  pc::writeMemoryByte(0x0100, 0, 'X');  // the first control block
  std::string name = "TUNE";
  music::loadMidiFile(name);
  EXPECT_EQ(music::soundError, 2);
  EXPECT_EQ(music::musicSegment, 0);
  pc::writeMemoryByte(0x0100, 0, 'Z');
}

}  // namespace
}  // namespace music_test
