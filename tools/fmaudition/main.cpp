// fmaudition bank.txt out.wav index.txt
// Plays every patch of the FM bank's text source through the FM driver and
// the card's chip, as the game would hear it: each program at C3, C4 and C5,
// then each drum once. Writes the sound as one WAV and, for each patch, its
// time in the WAV with its peak and RMS level, so that a listener can find a
// patch and a tuner can compare loudness.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "formats/fm_bank_text.h"
#include "platform/sound/audio.h"
#include "tools/datakit/blockimage.h"
#include "tools/fmaudition/audition.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: fmaudition bank.txt out.wav index.txt\n", stderr);
    return 2;
  }
  try {
    const std::vector<std::uint8_t> source = datakit::readFileBytes(argv[1]);
    formats::FmBankNames names;
    const formats::FmBank bank =
        formats::parseFmBankText(std::string(source.begin(), source.end()), argv[1], &names);
    const fmaudition::Plan plan = fmaudition::planAudition(bank, names, {48, 60, 72});
    const std::vector<std::int16_t> samples = fmaudition::renderAudition(bank, plan.midi);

    std::string index =
        "# The FM bank's audition (tools/fmaudition): start and length (s) of each\n"
        "# patch in the WAV, its peak and RMS (dB below full scale, left channel)\n"
        "# and its clipped samples.\n";
    long clipped = 0;
    for (const fmaudition::Slot& s : plan.slots) {
      const fmaudition::Level level = fmaudition::measure(samples, s);
      clipped += level.clipped;
      char line[200];
      std::snprintf(line, sizeof line, "%8.3f %6.3f %7.1f %7.1f %5ld  %s\n", s.start / 1000.0, s.length / 1000.0,
                    level.peak, level.rms, level.clipped, s.what.c_str());
      index += line;
    }
    datakit::writeFileBytes(argv[2], wavFile(samples));
    datakit::writeFileBytes(argv[3], std::vector<std::uint8_t>(index.begin(), index.end()));
    if (clipped) std::fprintf(stderr, "fmaudition: %ld clipped samples (see the index)\n", clipped);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fmaudition: %s\n", e.what());
    return 1;
  }
  return 0;
}
