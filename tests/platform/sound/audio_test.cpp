// The audio bus: frames exactly in step with virtual time, the gains, and
// the WAV file that headless runs write.
#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/host/output_file.h"
#include "platform/sound/card_ports.h"
#include "platform/vtime.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

class CountingSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int n) override {
    frames += n;
    // A frame is a left and a right sample, hence 2 * n. Only the latest block is kept, while
    // frames adds up over all of them.
    last.assign(samples, samples + 2 * n);
  }
  std::int64_t frames = 0;
  std::vector<std::int16_t> last;
};

// A constant signal, louder on the left.
class Tone : public pc::AudioSource {
 public:
  void render(float* mix, int frames) override {
    for (int i = 0; i < frames; ++i) {
      mix[2 * i] += 0.5f;
      mix[2 * i + 1] += 0.25f;
    }
  }
};

TEST_F(SoundTest, FramesFollowVirtualTimeWithoutDrift) {
  struct Case {
    pc::Nanos step;
    int steps;
  };
  // Steps of 7 ns are far shorter than a frame (about 22,676 ns), so fractions must carry over
  // from call to call: 100,000 of them make 700,000 ns, some 31 frames.
  for (const Case& c : {Case{1000000000 / 70, 700}, Case{7, 100000}, Case{22675, 3000}, Case{999999937, 3}}) {
    powerOn(testSettings());
    CountingSink sink;
    pc::setAudioSink(&sink);
    const pc::Nanos start = pc::virtualNow();
    // Whole seconds and the remainder are scaled apart, since nanoseconds times 44100 would
    // overflow 64 bits after about 58 hours. Both ends are rounded down from time zero, as a
    // difference of rounded counts can be one off the rounded difference.
    const std::int64_t before = start / 1000000000 * 44100 + start % 1000000000 * 44100 / 1000000000;
    pc::Nanos now = start;
    for (int i = 0; i < c.steps; ++i) pc::advanceAudio(now += c.step);
    const std::int64_t after = now / 1000000000 * 44100 + now % 1000000000 * 44100 / 1000000000;
    EXPECT_EQ(sink.frames, after - before) << c.step;
    pc::setAudioSink(nullptr);
  }
}

TEST_F(SoundTest, GainsOfTheMixerAndTheVolumeSettingApply) {
  Tone tone;
  CountingSink sink;
  pc::setAudioSink(&sink);
  pc::attachAudioSource(&tone, pc::AudioChannel::fm);
  auto levelsAfter = [&](float volume, std::uint8_t masterLeft, std::uint8_t fmRight) {
    pc::mutableSettings().volume = volume;
    auto mixer = [](std::uint8_t reg, int value) {
      pc::portOut(pc::sound::kCardBase + 4, reg);
      pc::portOut(pc::sound::kCardBase + 5, static_cast<std::uint8_t>(value));
    };
    // The level is the register's top five bits, so 31 becomes 248.
    mixer(0x30, masterLeft << 3);
    mixer(0x31, 31 << 3);
    mixer(0x34, 31 << 3);
    mixer(0x35, fmRight << 3);
    pc::advanceAudio(pc::virtualNow() + 10000000);
    // Moves the clock over the 10 ms just rendered, so that the next call asks for new frames.
    pc::charge(10000000);
    return std::make_pair(sink.last[0], sink.last[1]);
  };
  // 0.5 * 32767 is 16383.5 and 0.25 * 32767 is 8191.75, rounded to 16384 and 8192.
  EXPECT_EQ(levelsAfter(1.0f, 31, 31), std::make_pair(std::int16_t{16384}, std::int16_t{8192}));
  EXPECT_EQ(levelsAfter(0.5f, 31, 31), std::make_pair(std::int16_t{8192}, std::int16_t{4096}));
  const auto quieter = levelsAfter(1.0f, 21, 0);  // 20 dB down on the left, FM off on the right
  EXPECT_NEAR(quieter.first, 1638, 2);
  EXPECT_EQ(quieter.second, 0);
  pc::detachAudioSource(&tone);
  pc::setAudioSink(nullptr);
}

TEST_F(SoundTest, WavFileHoldsSixteenBitStereoAtTheRate) {
  {
    auto wav = pc::openWavSink("out.wav");
    ASSERT_TRUE(wav);
    const std::int16_t samples[6] = {1, -1, 0x1234, -32768, 32767, 0};
    wav->write(samples, 3);
  }
  const std::vector<std::uint8_t> f = readFile("out.wav");
  ASSERT_EQ(f.size(), 44u + 12u);
  // The top byte is widened to unsigned first, as shifting it by 24 could reach an int's sign bit.
  auto le32 = [&](std::size_t at) { return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | std::uint32_t(f[at + 3]) << 24; };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length: 44 - 8 = 36, plus 12 of data.
  EXPECT_EQ(le32(4), 36u + 12u);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(f[22], 2);   // channels
  EXPECT_EQ(f[34], 16);  // bits
  EXPECT_EQ(le32(40), 12u);
  const std::vector<std::uint8_t> data(f.begin() + 44, f.end());
  EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF, 0x34, 0x12, 0, 0x80, 0xFF, 0x7F, 0, 0}));
  EXPECT_FALSE(pc::openWavSink("no-such-dir/out.wav"));
}

}  // namespace
}  // namespace sound_test
