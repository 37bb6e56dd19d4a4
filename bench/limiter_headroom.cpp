// How hard the output's limiter works on General MIDI files: each tune of
// the folders played through the first driver (FluidSynth with each
// soundfont given) and the second (the FM driver with its bank), up to
// PC_BENCH_SECONDS (50) of it from its start, on the PC's audio bus at the
// mixer's power-on levels. For each render: the peak the limiter let
// through, and the seconds it held more than 3 dB of gain reduction; then
// each player's share of its render time so, and its worst tune.
// Usage: bench_limiter_headroom FM_BANK SOUNDFONT... -- FOLDER...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/fm_bank.h"
#include "formats/midi_file.h"
#include "platform/board/machine.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"
#include "platform/sound/fm_driver.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"

namespace {

// An unopenable file and an empty one both come back as an empty vector; no error is reported
// here.
std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  return bytes;
}

// Measures what the PC's audio output delivers during one render: the running peak and the sum of
// squares from which render() works out the RMS.
class PeakSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    // Each frame holds two samples, so count grows by 2 * frames and the RMS covers both channels
    // together.
    for (int i = 0; i < 2 * frames; ++i) {
      // Widening to int before abs lets the lowest sample, -32768, count as 32768, which render()
      // turns into exactly 0 dBFS.
      peak = std::max(peak, std::abs(int{samples[i]}));
      sum += double(samples[i]) * samples[i];
    }
    count += 2 * static_cast<std::uint64_t>(frames);
  }
  int peak = 0;
  double sum = 0;
  std::uint64_t count = 0;
};

// The -999 defaults stand for silence, which has no finite level in decibels.
struct Figures {
  bool played = false;
  double seconds = 0, deepSeconds = 0, peakDb = -999, rmsDb = -999;
};

// Plays one file on a freshly powered PC. make() is called only after powerOn, and the player is
// detached and destroyed before powerOff. The sink is a local, so it must be unhooked before this
// returns.
template <typename Make>
Figures render(const pc::Settings& settings, Make make, const std::vector<std::uint8_t>& file, double seconds) {
  pc::powerOn(settings);
  PeakSink sink;
  pc::setAudioSink(&sink);
  Figures f;
  {
    std::unique_ptr<pc::sound::MidiPlayer> player = make();
    player->attachOutput();
    if (player->load(file) && player->play()) {
      f.played = true;
      constexpr pc::Nanos kRefresh = 1000000000 / pc::kRefreshRate;
      const std::int64_t start = pc::audioFramePosition();
      const auto last = start + static_cast<std::int64_t>(seconds * pc::kAudioRate);
      // Virtual time moves on one refresh per pass and the audio is rendered up to it. The loop
      // ends with the tune or at the limit, whichever comes first; it may overshoot the limit
      // slightly, so the seconds are taken from the position actually reached.
      while (player->playing() && pc::audioFramePosition() < last) {
        pc::charge(kRefresh);
        pc::advanceAudio(pc::virtualNow());
      }
      f.seconds = static_cast<double>(pc::audioFramePosition() - start) / pc::kAudioRate;
    }
    player->detachOutput();
  }
  f.deepSeconds = static_cast<double>(pc::deeplyLimitedFrames()) / pc::kAudioRate;
  f.peakDb = sink.peak > 0 ? 20 * std::log10(sink.peak / 32768.0) : -999;
  // The factor is 10, not 20, because the mean of squares is already a power: a steady 16384 gives
  // 0.25, or about -6 dB, the same as its peak figure.
  if (sink.sum > 0) f.rmsDb = 10 * std::log10(sink.sum / double(sink.count) / (32768.0 * 32768.0));
  pc::setAudioSink(nullptr);
  pc::powerOff();
  return f;
}

}  // namespace

// Renders each tune with every player, printing a row per tune, then a summary per player.
// Soundfonts may be left out, in which case only the FM driver plays.
int main(int argc, char** argv) {
  std::vector<std::string> fonts, folders;
  std::string bankPath;
  bool afterDash = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") afterDash = true;
    else if (afterDash) folders.push_back(a);
    else if (bankPath.empty()) bankPath = a;
    else fonts.push_back(a);
  }
  if (bankPath.empty() || folders.empty()) {
    std::fprintf(stderr, "usage: bench_limiter_headroom FM_BANK SOUNDFONT... -- FOLDER...\n");
    return 2;
  }
  const char* env = std::getenv("PC_BENCH_SECONDS");
  const double seconds = env ? std::atof(env) : 50.0;
  std::vector<std::string> tunes;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop and a message below,
    // and the other folders still count. Subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (entry.is_regular_file() && ext == ".mid") tunes.push_back(entry.path().string());
    }
    if (ec) std::fprintf(stderr, "bench_limiter_headroom: %s: %s\n", folder.c_str(), ec.message().c_str());
  }
  // Directory order is unspecified; sorting keeps the rows in the same order from run to run.
  std::sort(tunes.begin(), tunes.end());
  std::string problem;
  const std::vector<std::uint8_t> bankBytes = readAll(bankPath);
  const std::optional<formats::FmBank> bank = formats::decodeFmBank(bankBytes.data(), bankBytes.size(), problem);
  if (!bank) {
    std::fprintf(stderr, "bench_limiter_headroom: %s: %s\n", bankPath.c_str(), problem.c_str());
    return 1;
  }

  pc::Settings settings;
  settings.headless = true;
  settings.turbo = true;
  settings.audio = true;
  settings.startTimeOfDay = 12 * 3600.0;

  // One column of the table, with its totals over the tunes that played.
  struct Player {
    std::string name;
    std::string font;  // empty: the FM driver
    double seconds = 0, deep = 0, worst = 0, peak = -999;
    std::string worstTune = {};
    int refused = 0;
    std::vector<double> rms = {};
  };
  std::vector<Player> players;
  for (const std::string& f : fonts) players.push_back({"1: " + std::filesystem::path(f).filename().string(), f});
  players.push_back({"2: FM", ""});
  std::printf("%zu tunes, up to %.0f s each; per render: peak and RMS dBFS / seconds of more than 3 dB reduction\n",
              tunes.size(), seconds);
  for (const std::string& tune : tunes) {
    const std::vector<std::uint8_t> file = readAll(tune);
    std::printf("%-40s", std::filesystem::path(tune).filename().string().c_str());
    for (Player& p : players) {
      // Builds a new player for every render, so no state carries over from the tune before. A
      // soundfont that fails to load ends the whole run.
      auto make = [&]() -> std::unique_ptr<pc::sound::MidiPlayer> {
        if (p.font.empty()) return std::make_unique<pc::sound::FmDriver>(*bank);
        auto synth = std::make_unique<pc::sound::Synth>();
        if (!synth->open(p.font)) {
          std::fprintf(stderr, "bench_limiter_headroom: %s cannot be loaded\n", p.font.c_str());
          std::exit(1);
        }
        return synth;
      };
      const Figures f = render(settings, make, file, seconds);
      // A refused tune adds nothing to the totals or the median; it is only counted.
      if (!f.played) {
        ++p.refused;
        std::printf("  %-30s", "refused");
        continue;
      }
      p.seconds += f.seconds;
      p.deep += f.deepSeconds;
      p.peak = std::max(p.peak, f.peakDb);
      p.rms.push_back(f.rmsDb);
      // The strict comparison keeps the earlier tune on a tie, and leaves the name empty if no
      // render went over 3 dB.
      if (f.deepSeconds > p.worst) p.worst = f.deepSeconds, p.worstTune = std::filesystem::path(tune).filename().string();
      char cell[64];
      std::snprintf(cell, sizeof cell, "%s %6.1f %6.1f / %5.2f", p.name.c_str(), f.peakDb, f.rmsDb, f.deepSeconds);
      std::printf("  %-30s", cell);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  for (Player& p : players) {
    std::sort(p.rms.begin(), p.rms.end());
    // With an even number of renders this takes the upper of the middle two: of four values, the
    // third.
    const double median = p.rms.empty() ? -999 : p.rms[p.rms.size() / 2];
    std::printf("%-24s %8.1f s rendered, %7.2f s (%.2f%%) above 3 dB reduction, worst %.2f s (%s), peak %.1f dBFS, "
                "median RMS %.1f dBFS, %d refused\n",
                p.name.c_str(), p.seconds, p.deep, p.seconds > 0 ? 100 * p.deep / p.seconds : 0.0, p.worst,
                p.worstTune.c_str(), p.peak, median, p.refused);
  }
  return 0;
}
