// fmaudition bank.txt out.wav index.txt
// Plays every patch of the FM bank's text source through the FM driver and
// the card's chip, as the game would hear it: each program at C3, C4 and C5,
// then each drum once. Writes the sound as one WAV and, for each patch, its
// time in the WAV with its peak and RMS level, so that a listener can find a
// patch and a tuner can compare loudness. Levels are of the left channel
// (the driver pans centre by default) in dB below full scale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"
#include "platform/sound/fm_driver.h"
#include "platform/vtime.h"
#include "tools/datakit/blockimage.h"
#include "tools/fmbank/banktext.h"

namespace {

// Times in milliseconds: the tune runs at one tick a millisecond.
constexpr int kNoteOn = 350, kNoteGap = 150;             // a melodic note, then its release
constexpr int kProgramSlot = 3 * (kNoteOn + kNoteGap);   // C3, C4, C5
constexpr int kDrumOn = 150, kDrumSlot = 1000;
constexpr int kMelodicNotes[] = {48, 60, 72};
constexpr int kFirstDrum = 35, kLastDrum = 81;
constexpr int kTail = 1000;

struct Timed {
  int at;  // ms
  std::vector<std::uint8_t> bytes;
};

// A format 0 file of the events, 480 ticks to a quarter of 480,000 us.
std::vector<std::uint8_t> midiFile(std::vector<Timed> events) {
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00};
  int now = 0;
  for (const Timed& e : events) {
    auto delta = static_cast<std::uint32_t>(e.at - now);
    now = e.at;
    std::uint8_t v[5];
    int n = 0;
    v[n++] = delta & 0x7F;
    while (delta >>= 7) v[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
    while (n) track.push_back(v[--n]);
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  for (int b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(static_cast<std::uint8_t>(b));
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(size >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

class Capture : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    data.insert(data.end(), samples, samples + 2 * frames);
  }
  std::vector<std::int16_t> data;
};

struct Slot {
  int start, length;  // ms
  std::string what;
};

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> wavFile(const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  putLe(out, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  putLe(out, 16, 4);
  putLe(out, 1, 2);  // PCM
  putLe(out, 2, 2);  // stereo
  putLe(out, pc::kAudioRate, 4);
  putLe(out, pc::kAudioRate * 4, 4);
  putLe(out, 4, 2);
  putLe(out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  putLe(out, dataBytes, 4);
  for (std::int16_t s : samples) putLe(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

double decibels(double value) { return value > 0 ? 20.0 * std::log10(value / 32768.0) : -999.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: fmaudition bank.txt out.wav index.txt\n", stderr);
    return 2;
  }
  try {
    const std::vector<std::uint8_t> source = datakit::readFileBytes(argv[1]);
    fmbank::BankNames names;
    pc::sound::FmBank bank = fmbank::parseBankText(std::string(source.begin(), source.end()), argv[1], &names);

    std::vector<Timed> events;
    std::vector<Slot> slots;
    int at = 0;
    for (int p = 0; p < 128; ++p) {
      const std::string name = bank.program[p] ? names.program[p] : "(family) " + names.family[p / 8];
      slots.push_back({at, kProgramSlot, "program " + std::to_string(p + 1) + " " + name});
      events.push_back({at, {0xC0, static_cast<std::uint8_t>(p)}});
      for (int note : kMelodicNotes) {
        events.push_back({at, {0x90, static_cast<std::uint8_t>(note), 100}});
        events.push_back({at + kNoteOn, {0x80, static_cast<std::uint8_t>(note), 0}});
        at += kNoteOn + kNoteGap;
      }
    }
    for (int d = kFirstDrum; d <= kLastDrum; ++d) {
      slots.push_back({at, kDrumSlot, "drum " + std::to_string(d) + " " + (bank.drum[d] ? names.drum[d] : "(none)")});
      events.push_back({at, {0x99, static_cast<std::uint8_t>(d), 100}});
      events.push_back({at + kDrumOn, {0x89, static_cast<std::uint8_t>(d), 0}});
      at += kDrumSlot;
    }
    events.push_back({at + kTail, {0xB0, 123, 0}});

    pc::Settings settings;
    settings.headless = true;
    settings.turbo = true;
    pc::powerOn(settings);
    pc::resetSoundCard();
    Capture capture;
    pc::setAudioSink(&capture);
    pc::sound::FmDriver driver;
    driver.open(std::move(bank));
    if (!driver.play(midiFile(std::move(events)))) throw std::runtime_error("the driver refused the audition");
    while (driver.playing()) {
      pc::charge(1000000000 / 70);
      pc::advanceAudio(pc::virtualNow());
    }
    driver.close();
    pc::setAudioSink(nullptr);
    pc::powerOff();

    std::string index =
        "# The FM bank's audition: start and length (s) of each patch in the WAV,\n"
        "# its peak and RMS (dB below full scale, left channel) and clipped samples.\n";
    long clippedAll = 0;
    for (const Slot& s : slots) {
      const std::size_t from = static_cast<std::size_t>(s.start) * pc::kAudioRate / 1000;
      const std::size_t to =
          std::min(capture.data.size() / 2, static_cast<std::size_t>(s.start + s.length) * pc::kAudioRate / 1000);
      double peak = 0, sum = 0;
      long clipped = 0;
      for (std::size_t f = from; f < to; ++f) {
        const double v = capture.data[2 * f];
        peak = std::max(peak, std::abs(v));
        sum += v * v;
        clipped += (capture.data[2 * f] == 32767 || capture.data[2 * f] == -32768) +
                   (capture.data[2 * f + 1] == 32767 || capture.data[2 * f + 1] == -32768);
      }
      clippedAll += clipped;
      const double rms = to > from ? std::sqrt(sum / double(to - from)) : 0.0;
      char line[200];
      std::snprintf(line, sizeof line, "%8.3f %6.3f %7.1f %7.1f %5ld  %s\n", s.start / 1000.0, s.length / 1000.0,
                    decibels(peak), decibels(rms), clipped, s.what.c_str());
      index += line;
    }
    datakit::writeFileBytes(argv[2], wavFile(capture.data));
    datakit::writeFileBytes(argv[3], std::vector<std::uint8_t>(index.begin(), index.end()));
    if (clippedAll) std::fprintf(stderr, "fmaudition: %ld clipped samples (see the index)\n", clippedAll);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fmaudition: %s\n", e.what());
    return 1;
  }
  return 0;
}
