// Both drivers' sequencers keep the tempo map's time: a click on every
// beat of a tune whose tempo changes on every beat is heard within 1 ms of
// its time, at a coarse and at a fine division of the beat.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "formats/fm_bank.h"
#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/fm_driver.h"
#include "platform/sound/synth.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

constexpr int kBeats = 40;
constexpr int kClickNote = 76;  // hi wood block

// Microseconds of beat k: from 0.3 to 0.8 s, never twice the same, none a
// whole number of ticks at either division.
std::uint32_t beatMicros(int k) { return 300000 + static_cast<std::uint32_t>((k * 137777 + 12345) % 500000); }

void varLength(std::vector<std::uint8_t>& out, std::uint32_t n) {
  std::uint8_t bytes[4];
  int count = 0;
  do {
    bytes[count++] = static_cast<std::uint8_t>(n & 0x7F);
    n >>= 7;
  } while (n);
  while (count--) out.push_back(static_cast<std::uint8_t>(bytes[count] | (count ? 0x80 : 0)));
}

// A click on channel 10 at every beat, dry (no reverb or chorus sent),
// each beat at its own tempo.
std::vector<std::uint8_t> clickTrack(int division) {
  std::vector<std::uint8_t> t = {0x00, 0xB9, 91, 0, 0x00, 0xB9, 93, 0};
  const auto held = static_cast<std::uint32_t>(division / 4);
  std::uint32_t rest = 0;  // ticks since the last click's note off
  for (int k = 0; k < kBeats; ++k) {
    const std::uint32_t us = beatMicros(k);
    varLength(t, rest);
    for (int b : {0xFF, 0x51, 0x03, int(us >> 16), int(us >> 8 & 0xFF), int(us & 0xFF), 0x00, 0x99, kClickNote, 110})
      t.push_back(static_cast<std::uint8_t>(b));
    varLength(t, held);
    for (int b : {0x89, kClickNote, 0}) t.push_back(static_cast<std::uint8_t>(b));
    rest = static_cast<std::uint32_t>(division) - held;
  }
  varLength(t, rest);
  for (int b : {0xFF, 0x2F, 0x00}) t.push_back(static_cast<std::uint8_t>(b));
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                    static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division),
                                    'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(t.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(n >> shift));
  file.insert(file.end(), t.begin(), t.end());
  return file;
}

class CaptureSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    for (int i = 0; i < frames; ++i) left.push_back(samples[2 * i]);
  }
  std::vector<std::int16_t> left;
};

// The frames where a click starts: the first sample above a quarter of the
// loudest after 100 ms below an eighth of it.
std::vector<std::int64_t> onsets(const std::vector<std::int16_t>& x) {
  int peak = 0;
  for (std::int16_t s : x) peak = std::max(peak, std::abs(int{s}));
  std::vector<std::int64_t> out;
  bool armed = true;
  std::int64_t quiet = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int a = std::abs(int{x[i]});
    if (armed && a > peak / 4) {
      out.push_back(static_cast<std::int64_t>(i));
      armed = false;
    }
    quiet = a < peak / 8 ? quiet + 1 : 0;
    if (quiet >= 4410) armed = true;
  }
  return out;
}

// The FM driver's click: a sine at a fixed high note, struck and dying at once.
formats::FmBank clickBank() {
  formats::FmBank bank;
  formats::FmPatch click;
  click.connection = {0x00, 0x00};
  click.op[0] = formats::FmOperator{0x01, 0x3F, 0xF0, 0x0F, 0};
  click.op[1] = formats::FmOperator{0x01, 0x00, 0xF5, 0xFF, 0};
  click.note = 93;
  bank.drum[kClickNote] = click;
  return bank;
}

TEST_F(SoundTest, EveryClickOfATempoChangingTuneIsOnTimeOnBothDrivers) {
  const std::optional<std::string> soundfont = pc::sound::findSoundfont();
  for (int division : {24, 96}) {
    for (int driver : {1, 2}) {
      if (driver == 1 && !soundfont) {
        ADD_FAILURE() << "no General MIDI soundfont: driver 1 not measured";
        continue;
      }
      powerOn(testSettings());
      CaptureSink sink;
      pc::setAudioSink(&sink);
      std::unique_ptr<pc::sound::MidiPlayer> player;
      if (driver == 1) {
        auto synth = std::make_unique<pc::sound::Synth>();
        ASSERT_TRUE(synth->open(*soundfont));
        player = std::move(synth);
      } else {
        player = std::make_unique<pc::sound::FmDriver>(clickBank());
      }
      player->attachOutput();
      ASSERT_TRUE(player->load(clickTrack(division)));
      ASSERT_TRUE(player->play());
      double seconds = 1.0;
      for (int k = 0; k < kBeats; ++k) seconds += beatMicros(k) / 1e6;
      runFor(seconds);
      player->detachOutput();
      pc::setAudioSink(nullptr);

      const std::vector<std::int64_t> heard = onsets(sink.left);
      ASSERT_EQ(heard.size(), std::size_t{kBeats}) << "driver " << driver << ", division " << division;
      double worst = 0;
      std::int64_t micros = 0;
      for (int k = 0; k < kBeats; ++k) {
        const double due = static_cast<double>(micros) * pc::kAudioRate / 1e6;
        const double off = static_cast<double>(heard[static_cast<std::size_t>(k)] - heard[0]) - due;
        worst = std::max(worst, std::fabs(off) * 1000.0 / pc::kAudioRate);
        micros += beatMicros(k);
      }
      EXPECT_LE(worst, 1.0) << "ms, driver " << driver << ", division " << division;
    }
  }
}

}  // namespace
}  // namespace sound_test
