// Playing, pausing, resuming and stopping: the module's times and states,
// and the drivers' answers behind them.
#include <cmath>

#include "platform/sound/audio.h"
#include "platform/clock.h"
#include "platform/dos/realmem.h"
#include "platform/sound/card.h"
#include "platform/sound/standins.h"
#include "platform/vtime.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

// Collects what reaches the output.
class CaptureSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    data.insert(data.end(), samples, samples + 2 * frames);
  }
  double rms(std::size_t from = 0) const {
    double sum = 0;
    for (std::size_t i = from; i < data.size(); ++i) sum += double(data[i]) * data[i];
    return data.size() > from ? std::sqrt(sum / double(data.size() - from)) : 0.0;
  }
  std::vector<std::int16_t> data;
};

// The module as the game's start-up leaves it, the default numbers filled in.
void startUpMusic() {
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  if (music::sbmidiInt == 0) music::sbmidiInt = 128;
  if (music::sbsimInt == 0) music::sbsimInt = 129;
  music::readSoundSettings(music::basePort, music::irqLine, music::dmaChannel, music::highDmaChannel,
                           music::cardType, music::midiPort);
}

std::uint16_t driverFunction(std::uint16_t function) {
  music::regs.bx = function;
  pc::callInterrupt(music::sbmidiInt, music::regs);
  return music::regs.ax;
}

// Times of the module alone: no driver answers, so every start "succeeds".
TEST_F(MusicTest, PausedTimeHoldsUntilResumeThenGoesOn) {
  startUpMusic();
  music::playMusic();
  ASSERT_EQ(music::soundError, 0);
  runFor(12.5);
  music::pauseMusic();
  const float paused = music::musicTime();
  EXPECT_NEAR(paused, 12.5f, 0.02f);
  EXPECT_EQ(music::musicStart, 0.0f);
  runFor(3);
  EXPECT_EQ(music::musicTime(), paused);
  music::resumeMusic();
  EXPECT_EQ(music::pausedTime, 0.0f);
  runFor(2);
  EXPECT_NEAR(music::musicTime(), paused + 2.0f, 0.02f);
}

TEST_F(MusicTest, PauseAtMusicTimeZeroStillCountsAsPaused) {
  startUpMusic();
  music::playMusic();
  music::pauseMusic();
  EXPECT_EQ(music::pausedTime, 0.00001f);
  EXPECT_EQ(music::musicTime(), 0.00001f);
  EXPECT_EQ(music::soundError, 0);
}

TEST_F(MusicTest, MusicTimeCountsAcrossMidnight) {
  pc::Settings s = testSettings();
  s.startTimeOfDay = 10.0;
  powerOn(s);
  music::musicStart = 86390.0f;
  EXPECT_NEAR(music::musicTime(), 20.0f, 0.01f);
}

TEST_F(MusicTest, OperationsWithoutMusicReportNothingPlaying) {
  startUpMusic();
  music::soundError = 7;
  music::resumeMusic();  // nothing paused: nothing sent, nothing changed
  EXPECT_EQ(music::soundError, 7);
  EXPECT_EQ(music::musicDone(), 0);
  EXPECT_EQ(music::soundError, 3);
  music::soundError = 0;
  music::pauseMusic();
  EXPECT_EQ(music::soundError, 3);
  EXPECT_EQ(music::pausedTime, 0.0f);
  music::soundError = 0;
  EXPECT_EQ(music::musicTime(), 0.0f);
  EXPECT_EQ(music::soundError, 3);
  music::soundError = 0;
  music::stopMusic();
  EXPECT_EQ(music::soundError, 3);
}

class DriverTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    ASSERT_TRUE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi));
    pc::setAudioSink(&sink);
    startUpMusic();
  }
  void TearDown() override {
    pc::setAudioSink(nullptr);
    MusicTest::TearDown();
  }
  void load(const std::vector<std::uint8_t>& file) {
    writeFile("TUNE.MID", file);
    std::string name = "TUNE";
    music::loadMidiFile(name);
    ASSERT_EQ(music::soundError, 0);
  }
  CaptureSink sink;
};

TEST_F(DriverTest, TuneSoundsEndsAndIsStartedAgainByKeepPlaying) {
  load(tinyMidi(2));  // a second long
  music::playMusic();
  ASSERT_EQ(music::soundError, 0);
  const float firstStart = music::musicStart;
  EXPECT_EQ(music::musicDone(), 0);
  runFor(0.5);
  EXPECT_GT(sink.rms(), 100.0);
  EXPECT_EQ(music::musicDone(), 0);
  runFor(1.5);
  EXPECT_EQ(music::musicDone(), -1);
  music::keepMusicPlaying();
  EXPECT_GT(music::musicStart, firstStart + 1.9f);
  EXPECT_EQ(music::musicDone(), 0);
  sink.data.clear();
  runFor(0.5);
  EXPECT_GT(sink.rms(), 100.0);  // heard again from its start
}

TEST_F(DriverTest, StopSilencesAndGivesTheBlockBack) {
  load(tinyMidi(8));
  music::playMusic();
  runFor(0.5);
  music::stopMusic();
  EXPECT_EQ(music::soundError, 0);
  EXPECT_EQ(music::musicSegment, 0);
  EXPECT_EQ(driverFunction(11), 0);
  runFor(1.0);  // release tails die away
  sink.data.clear();
  runFor(0.5);
  EXPECT_EQ(sink.rms(), 0.0);
}

TEST_F(DriverTest, PausedMusicIsSilentAndResumesWhereItWas) {
  load(tinyMidi(4));  // two seconds
  music::playMusic();
  runFor(1.25);
  music::pauseMusic();
  runFor(1.0);
  sink.data.clear();
  runFor(1.0);
  EXPECT_EQ(sink.rms(), 0.0);
  EXPECT_EQ(driverFunction(11), 1);  // paused is not ended
  music::resumeMusic();
  runFor(0.5);
  EXPECT_GT(sink.rms(), 100.0);
  EXPECT_EQ(music::musicDone(), 0);
  runFor(0.4);
  EXPECT_EQ(music::musicDone(), -1);  // the rest only, not the whole again
}

TEST_F(DriverTest, StopWhilePausedFreesTheBlockAndResumeDoesNotRestart) {
  // After the stop the freed block is overwritten, or a new file is loaded
  // into a block at the same place; the paused tune must not come back.
  for (bool reload : {false, true}) {
    load(tinyMidi(8));
    music::playMusic();
    runFor(0.5);
    music::pauseMusic();
    const std::uint16_t block = music::musicSegment;
    music::stopMusic();  // no driver call: the music was not playing
    EXPECT_EQ(music::soundError, 3);
    EXPECT_FALSE(pc::dosBlockAt(block));
    if (reload) {
      load(tinyMidi(8));
      ASSERT_EQ(music::musicSegment, block);
    } else {
      for (std::uint16_t i = 0; i < 64; ++i) pc::writeMemoryByte(block, i, 0xEE);
    }
    music::resumeMusic();
    runFor(1.0);
    sink.data.clear();
    runFor(0.5);
    EXPECT_EQ(sink.rms(), 0.0) << reload;
    EXPECT_EQ(driverFunction(11), 0) << reload;
    music::stopMusic();
    music::pausedTime = 0.0f;
  }
}

TEST_F(DriverTest, CorruptFilesAreRefusedAndNothingPlays) {
  const std::vector<std::uint8_t> good = tinyMidi(2);
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> values) {
    std::vector<std::uint8_t> b = good;
    for (std::uint8_t v : values) b[at++] = v;
    return b;
  };
  const std::vector<std::vector<std::uint8_t>> corrupt = {
      cut(10),                 // header cut short
      cut(good.size() - 5),    // track cut short
      patched(0, {'X'}),          // not a MIDI file
      patched(11, {0}),           // no tracks
      patched(18, {0x7F}),        // track longer than the block
      patched(30, {0x05}),        // a data byte where the first channel message's status should be
      patched(26, {0, 0, 0}),     // tempo of 0
      patched(34, {0x81}),        // a note number with its top bit set
      patched(36, {0xFF, 0xFF, 0xFF, 0xFF}),  // a delta time longer than four bytes
  };
  for (std::size_t i = 0; i < corrupt.size(); ++i) {
    load(corrupt[i]);
    music::playMusic();
    EXPECT_EQ(music::soundError, 11) << i;
    EXPECT_EQ(music::musicStart, 0.0f) << i;
    EXPECT_EQ(driverFunction(11), 0) << i;
    music::stopMusic();
  }
  load(good);
  music::playMusic();
  EXPECT_EQ(music::soundError, 0);
}

TEST_F(DriverTest, NoBlockNoMusic) {
  music::musicSegment = 0;
  music::playMusic();  // what the launch screen does after a failed load
  EXPECT_EQ(music::soundError, 11);
  EXPECT_NE(music::queryMidiDriver(), 0);
}

TEST_F(DriverTest, MasterLevelSetsTheLoudness) {
  music::basePort = 0x220;
  music::mixerType = 3;
  double rms[2];
  const std::int16_t levels[2] = {31, 21};
  for (int i = 0; i < 2; ++i) {
    // Each from silence: the same note again while its release still
    // sounds would beat against it.
    load(tinyMidi(8));
    music::setMasterVolume(levels[i], levels[i]);
    music::playMusic();
    sink.data.clear();
    runFor(0.4);
    rms[i] = sink.rms();
    music::stopMusic();
    runFor(1.5);  // its release and reverb over
  }
  ASSERT_GT(rms[1], 0.0);
  // Ten steps of 2 dB: a tenth of the amplitude.
  EXPECT_NEAR(rms[0] / rms[1], 10.0, 0.5);
}

}  // namespace
}  // namespace music_test
