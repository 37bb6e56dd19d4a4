// The card's output: the FM chip's stream resampled to the bus's rate, its
// coupling capacitor and silent tail, and the limiter at the end of the bus.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/fm_chip.h"
#include "platform/vtime.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

class CaptureSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override { data.insert(data.end(), samples, samples + 2 * frames); }
  std::vector<double> left(std::size_t from = 0) const {
    std::vector<double> l;
    for (std::size_t i = 2 * from; i < data.size(); i += 2) l.push_back(data[i]);
    return l;
  }
  std::vector<std::int16_t> data;
};

// The amplitude of `hertz` in `x` (44,100 Hz), through a four-term
// Blackman-Harris window: its side lobes are 92 dB down and fall further
// off, so a tone thousands of hertz away does not leak into the bin.
std::complex<double> bin(const std::vector<double>& x, double hertz) {
  const double n = static_cast<double>(x.size());
  std::complex<double> sum = 0, gain = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / (n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    sum += x[i] * w * std::polar(1.0, -2 * std::numbers::pi * hertz * static_cast<double>(i) / pc::kAudioRate);
    gain += w;
  }
  return 2.0 * sum / gain;
}

// Hertz of the tone near `guess`: the phase it gains from one stretch of a
// second to the next, a second later.
double frequency(const std::vector<double>& x, double guess) {
  const std::size_t part = x.size() / 2;
  const std::vector<double> a(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(part));
  const std::vector<double> b(x.begin() + static_cast<std::ptrdiff_t>(part), x.end());
  const double turn = std::arg(bin(b, guess) / bin(a, guess)) / (2 * std::numbers::pi);
  const double seconds = static_cast<double>(part) / pc::kAudioRate;
  // Whole turns in a second are whole hertz; only the remainder is unknown.
  const double whole = std::round(guess * seconds - turn);
  return (whole + turn) / seconds;
}

void reg(std::uint16_t r, std::uint8_t v) {
  pc::portOut(static_cast<std::uint16_t>(0x388 + ((r & 0x100) ? 2 : 0)), static_cast<std::uint8_t>(r));
  pc::portOut(static_cast<std::uint16_t>(0x389 + ((r & 0x100) ? 2 : 0)), v);
}

// Channel 0 as a pure sine: the modulator silent, the carrier at full level
// held while the key is down, released at once.
void sineOn(int multiple, int block, int fnumber) {
  reg(0x20, 0x21);
  reg(0x40, 0x3F);
  reg(0x60, 0xF0);
  reg(0x80, 0x0F);
  reg(0x23, static_cast<std::uint8_t>(0x20 | multiple));
  reg(0x43, 0x00);
  reg(0x63, 0xF0);
  reg(0x83, 0x0F);
  reg(0xC0, 0x30);
  reg(0xA0, static_cast<std::uint8_t>(fnumber & 0xFF));
  reg(0xB0, static_cast<std::uint8_t>(0x20 | (block << 2) | (fnumber >> 8)));
}

void keyOff(int block, int fnumber) { reg(0xB0, static_cast<std::uint8_t>((block << 2) | (fnumber >> 8))); }

double db(double ratio) { return 20 * std::log10(ratio); }

// A tone of the chip at 1, 10 and 18 kHz reaches the output at its exact
// pitch, at one level, and nothing of it folds back below 22 kHz: the
// chip's image at 49,716 Hz - f would land at f - 5,616 Hz.
TEST_F(SoundTest, ChipToneKeepsItsPitchAndLevelThroughTheResampler) {
  struct Case {
    int multiple, block, fnumber;  // the chip's frequency multiple register 0-15, block, F-number
    double factor;                 // the multiple the register stands for
  };
  const Case cases[] = {
      {1, 5, 659, 1.0},    // 999.9 Hz
      {10, 5, 659, 10.0},  // 9,998.6 Hz
      {14, 6, 395, 15.0},  // 17,979.6 Hz
  };
  double reference = 0;
  for (const Case& c : cases) {
    powerOn(testSettings());
    CaptureSink sink;
    pc::setAudioSink(&sink);
    sineOn(c.multiple, c.block, c.fnumber);
    runFor(2.2);
    pc::setAudioSink(nullptr);
    EXPECT_EQ(pc::sound::fmResamplerShortFrames(), 0u);  // its delay covers what soxr holds back
    // Two seconds from 0.2 s on, when the note and the resampler have settled.
    std::vector<double> x = sink.left(8820);
    x.resize(88200);
    const double hertz = c.fnumber * std::exp2(c.block) * c.factor * pc::sound::kFmChipRate / std::exp2(20);
    const double heard = frequency(x, hertz);
    EXPECT_NEAR(1200 * std::log2(heard / hertz), 0.0, 0.01) << hertz << " Hz heard as " << heard;
    const double level = std::abs(bin(x, hertz));
    if (reference == 0) reference = level;
    EXPECT_NEAR(db(level / reference), 0.0, 0.5) << hertz << " Hz";
    const double folded = hertz - (pc::sound::kFmChipRate - pc::kAudioRate);
    EXPECT_LT(db(std::abs(bin(x, std::fabs(folded))) / level), -90.0) << hertz << " Hz folded to " << folded;
  }
  EXPECT_GT(reference, 5000.0);  // a full-level sine, loud and clear
}

// Tones near and above the output's Nyquist frequency (22,050 Hz). The
// chip's own images (49,716 Hz - f, folding to f - 5,616 Hz) are 100 dB
// down for every tone, and so is a tone from 23 kHz up folded to 44,100 Hz
// - f. The resampler's variable-rate engine, kept for its short delay, is
// flat to 22 kHz: a tone just above 22,050 Hz folds back just below it,
// above hearing, at -11.7 dB for 22.1 kHz.
TEST_F(SoundTest, ChipTonesAboveTheOutputsNyquistAreGoneOrFoldNearIt) {
  struct Case {
    int multiple, block, fnumber;  // as in the test above
    double factor;
    double heard;  // dB of the tone, or of its fold from above 22,050 Hz, against 1 kHz
    double within;
  };
  const Case cases[] = {
      {1, 5, 659, 1.0, 0.0, 0.0},        // 999.8 Hz, the reference
      {4, 7, 824, 4.0, 0.0, 0.1},        // 20,002.9 Hz: passed at its level
      {14, 5, 971, 15.0, -11.7, 0.5},    // 22,098.2 Hz: folded to 22,001.8 Hz
      {5, 7, 758, 5.0, -200.0, 100.0},   // 23,000.9 Hz: its fold below -100 dB
      {5, 7, 791, 5.0, -200.0, 100.0},   // 24,002.3 Hz
  };
  double reference = 0;
  for (const Case& c : cases) {
    powerOn(testSettings());
    CaptureSink sink;
    pc::setAudioSink(&sink);
    sineOn(c.multiple, c.block, c.fnumber);
    runFor(2.2);
    pc::setAudioSink(nullptr);
    std::vector<double> x = sink.left(8820);
    x.resize(88200);
    const double hertz = c.fnumber * std::exp2(c.block) * c.factor * pc::sound::kFmChipRate / std::exp2(20);
    if (reference == 0) reference = std::abs(bin(x, hertz));
    const double heard = hertz < pc::kAudioRate / 2 ? hertz : pc::kAudioRate - hertz;
    const double image = std::fabs(hertz - (pc::sound::kFmChipRate - pc::kAudioRate));
    EXPECT_NEAR(db(std::abs(bin(x, heard)) / reference), c.heard, c.within) << hertz << " Hz heard at " << heard;
    EXPECT_LT(db(std::abs(bin(x, image)) / reference), -100.0) << hertz << " Hz, its image at " << image;
  }
}

// After the key goes up the chip still hums its least step; the card's
// output decays to exact zeros, and the next note sounds again at once.
TEST_F(SoundTest, ChipOutputFallsToDigitalSilenceAfterTheNotesEnd) {
  powerOn(testSettings());
  CaptureSink sink;
  pc::setAudioSink(&sink);
  sineOn(1, 4, 580);  // 440 Hz
  runFor(0.5);
  keyOff(4, 580);
  runFor(0.3);  // the release, the quiet wait and the high-pass's tail
  sink.data.clear();
  runFor(2.0);
  const auto loud = std::count_if(sink.data.begin(), sink.data.end(), [](std::int16_t s) { return s != 0; });
  EXPECT_EQ(loud, 0) << "of " << sink.data.size() << " samples";
  sineOn(1, 4, 580);
  sink.data.clear();
  runFor(0.1);
  const std::vector<double> again = sink.left(pc::sound::kFmLatencyFrames + 100);
  EXPECT_GT(*std::max_element(again.begin(), again.end()), 5000.0);
  pc::setAudioSink(nullptr);
}

// A DC offset of the chip's stream is gone after the coupling capacitor:
// a channel that sounds only a pulse's positive half still swings about 0.
TEST_F(SoundTest, ChipOutputHasNoDirectCurrent) {
  powerOn(testSettings());
  CaptureSink sink;
  pc::setAudioSink(&sink);
  reg(0x105, 0x01);  // OPL3: the half-sine wave
  sineOn(1, 4, 580);
  reg(0xE3, 0x01);
  runFor(2.0);
  const std::vector<double> x = sink.left(static_cast<std::size_t>(pc::kAudioRate * 1.5));
  double sum = 0, square = 0;
  for (double s : x) {
    sum += s;
    square += s * s;
  }
  const double mean = sum / static_cast<double>(x.size());
  const double rms = std::sqrt(square / static_cast<double>(x.size()));
  EXPECT_GT(rms, 2000.0);
  EXPECT_LT(std::fabs(mean), rms * 0.01);
  pc::setAudioSink(nullptr);
}

// A source of the bus that plays what a test gives it.
class Signal : public pc::AudioSource {
 public:
  explicit Signal(double (*f)(std::int64_t)) : f_(f) {}
  void render(float* mix, int frames) override {
    for (int i = 0; i < frames; ++i, ++n_) {
      const auto v = static_cast<float>(f_(n_));
      mix[2 * i] += v;
      mix[2 * i + 1] += v * 0.5f;
    }
  }

 private:
  double (*f_)(std::int64_t);
  std::int64_t n_ = 0;
};

double sineAt(std::int64_t n, double hertz) { return std::sin(2 * std::numbers::pi * hertz * static_cast<double>(n) / 44100); }

// Below its threshold the limiter passes every sample exactly; a louder
// signal, however loud, never reaches full scale and comes back to exact
// pass-through after the release.
TEST_F(SoundTest, LimiterNeverClipsAndPassesQuietSignalsAsTheyAre) {
  struct Case {
    const char* what;
    double (*f)(std::int64_t);
    bool quiet;  // below the threshold all along
  };
  const Case cases[] = {
      {"a sine just below the threshold", [](std::int64_t n) { return 0.70 * sineAt(n, 440); }, true},
      {"a bass at full scale", [](std::int64_t n) { return 1.0 * sineAt(n, 55); }, false},
      {"a tone eight times too loud", [](std::int64_t n) { return 8.0 * sineAt(n, 1000); }, false},
      {"clicks of 100 times full scale", [](std::int64_t n) { return n % 4410 == 0 ? 100.0 : 0.1 * sineAt(n, 300); },
       false},
      {"a square swinging from -4 to +4", [](std::int64_t n) { return (n / 50) % 2 ? 4.0 : -4.0; }, false},
  };
  for (const Case& c : cases) {
    powerOn(testSettings());
    pc::setOutputGain(1.0f, 1.0f);
    pc::setChannelGain(pc::AudioChannel::voice, 1.0f, 1.0f);
    Signal signal(c.f);
    CaptureSink sink;
    pc::setAudioSink(&sink);
    pc::attachAudioSource(&signal, pc::AudioChannel::voice);
    runFor(1.0);
    pc::detachAudioSource(&signal);
    pc::setAudioSink(nullptr);
    int peak = 0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < sink.data.size(); ++i) {
      peak = std::max(peak, std::abs(int{sink.data[i]}));
      const auto n = static_cast<std::int64_t>(i / 2);
      const double as = std::clamp(c.f(n) * (i % 2 ? 0.5 : 1.0), -1.0, 1.0);
      if (sink.data[i] != std::lrint(static_cast<float>(as) * 32767.0f)) ++differ;
    }
    EXPECT_LE(peak, std::lrint(pc::kLimiterCeiling * 32767.0f)) << c.what;
    if (c.quiet) {
      EXPECT_EQ(differ, 0u) << c.what;
      EXPECT_EQ(pc::limitedFrames(), 0u) << c.what;
    } else {
      EXPECT_GT(pc::limitedFrames(), 0u) << c.what;
    }
  }
  // Loud, then quiet: once the gain is back, every sample as it was.
  powerOn(testSettings());
  pc::setOutputGain(1.0f, 1.0f);
  pc::setChannelGain(pc::AudioChannel::voice, 1.0f, 1.0f);
  Signal burst([](std::int64_t n) { return n < 4410 ? 3.0 * sineAt(n, 200) : 0.5 * sineAt(n, 200); });
  CaptureSink sink;
  pc::setAudioSink(&sink);
  pc::attachAudioSource(&burst, pc::AudioChannel::voice);
  runFor(4.0);
  pc::detachAudioSource(&burst);
  pc::setAudioSink(nullptr);
  std::size_t differ = 0;
  for (std::size_t i = 2 * 3 * 44100; i < sink.data.size(); i += 2)
    if (sink.data[i] != std::lrint(static_cast<float>(0.5 * sineAt(static_cast<std::int64_t>(i / 2), 200)) * 32767.0f))
      ++differ;
  EXPECT_EQ(differ, 0u) << "three seconds after the burst";
}

}  // namespace
}  // namespace sound_test
