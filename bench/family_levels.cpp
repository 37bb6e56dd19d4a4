// The FM mix against General MIDI over a folder of tunes: each tune
// rendered whole, then with the notes of one instrument family only (the
// program its channel has at the note), then with one drum note only,
// through the first driver with two soundfonts and through the FM driver,
// each on a freshly powered PC at the mixer's power-on levels, up to
// PC_BENCH_SECONDS (30) of it. A part's level is its RMS against the whole
// tune's; the General MIDI reference is the mean of the two soundfonts'.
// The table: for each family and drum note, the tunes it sounds in, the
// median of its level through each soundfont and FM, and the median of FM
// against the reference (positive: too loud on FM).
// Usage: bench_family_levels FM_BANK SOUNDFONT_A SOUNDFONT_B -- FOLDER...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

using formats::MidiEvent;
using formats::MidiTune;

const char* const kFamilies[16] = {"piano",     "chromatic perc.", "organ",      "guitar",    "bass",     "strings",
                                   "ensemble",  "brass",           "reed",       "pipe",      "synth lead", "synth pad",
                                   "synth fx",  "ethnic",          "percussive", "sound fx"};

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  return bytes;
}

// What of the tune a render keeps: every note (part -1), the notes of one
// family (0-15) or one drum note (100 + note).
bool keeps(int part, int channel, int program, int note) {
  if (part < 0) return true;
  if (part >= 100) return channel == formats::kMidiPercussionChannel && note == part - 100;
  return channel != formats::kMidiPercussionChannel && program / 8 == part;
}

// The tune again as a format 0 file with the note ons of `part` only; all
// else (programs, controllers, note offs, tempo) as it was.
std::vector<std::uint8_t> partFile(const MidiTune& tune, int part) {
  std::vector<std::uint8_t> track;
  std::uint64_t at = 0;
  auto delta = [&](std::uint64_t tick) {
    std::uint64_t d = tick - at;
    at = tick;
    std::uint8_t bytes[10];
    int n = 0;
    do bytes[n++] = static_cast<std::uint8_t>(d & 0x7F), d >>= 7;
    while (d != 0);
    while (n > 1) track.push_back(static_cast<std::uint8_t>(bytes[--n] | 0x80));
    track.push_back(bytes[0]);
  };
  int program[16] = {};
  for (const MidiEvent& e : tune.events) {
    if (e.isTempo()) {
      delta(e.tick);
      for (std::uint8_t b : {std::uint8_t{formats::kMidiMeta}, std::uint8_t{formats::kMidiMetaTempo},
                             std::uint8_t{3}, static_cast<std::uint8_t>(e.microsPerBeat >> 16),
                             static_cast<std::uint8_t>(e.microsPerBeat >> 8), static_cast<std::uint8_t>(e.microsPerBeat)})
        track.push_back(b);
      continue;
    }
    const std::uint8_t message = formats::midiMessage(e.status);
    const int channel = formats::midiChannel(e.status);
    if (message == formats::kMidiProgram) program[channel] = e.data1;
    if (message == formats::kMidiNoteOn && e.data2 > 0 && !keeps(part, channel, program[channel], e.data1)) continue;
    delta(e.tick);
    track.push_back(e.status);
    track.push_back(e.data1);
    if (message != formats::kMidiProgram && message != formats::kMidiChannelPressure) track.push_back(e.data2);
  }
  delta(tune.lastTick);
  for (std::uint8_t b : {std::uint8_t{0xFF}, std::uint8_t{formats::kMidiMetaEndOfTrack}, std::uint8_t{0}})
    track.push_back(b);
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                    static_cast<std::uint8_t>(tune.division >> 8),
                                    static_cast<std::uint8_t>(tune.division), 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

class RmsSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) sum += double(samples[i]) * samples[i];
  }
  double sum = 0;
};

// The energy of up to `seconds` of the file from its start, on a fresh PC.
template <typename Make>
double render(const pc::Settings& settings, Make make, const std::vector<std::uint8_t>& file, double seconds) {
  pc::powerOn(settings);
  RmsSink sink;
  pc::setAudioSink(&sink);
  {
    std::unique_ptr<pc::sound::MidiPlayer> player = make();
    player->attachOutput();
    if (player->load(file) && player->play()) {
      constexpr pc::Nanos kRefresh = 1000000000 / pc::kRefreshRate;
      const auto last = pc::audioFramePosition() + static_cast<std::int64_t>(seconds * pc::kAudioRate);
      while (player->playing() && pc::audioFramePosition() < last) {
        pc::charge(kRefresh);
        pc::advanceAudio(pc::virtualNow());
      }
    }
    player->detachOutput();
  }
  pc::setAudioSink(nullptr);
  pc::powerOff();
  return sink.sum;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args, folders;
  bool afterDash = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") afterDash = true;
    else (afterDash ? folders : args).push_back(a);
  }
  if (args.size() != 3 || folders.empty()) {
    std::fprintf(stderr, "usage: bench_family_levels FM_BANK SOUNDFONT_A SOUNDFONT_B -- FOLDER...\n");
    return 2;
  }
  const char* env = std::getenv("PC_BENCH_SECONDS");
  const double seconds = env ? std::atof(env) : 30.0;
  std::string problem;
  const std::vector<std::uint8_t> bankBytes = readAll(args[0]);
  const std::optional<formats::FmBank> bank = formats::decodeFmBank(bankBytes.data(), bankBytes.size(), problem);
  if (!bank) {
    std::fprintf(stderr, "bench_family_levels: %s: %s\n", args[0].c_str(), problem.c_str());
    return 1;
  }
  std::vector<std::string> tunes;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (entry.is_regular_file() && ext == ".mid") tunes.push_back(entry.path().string());
    }
    if (ec) std::fprintf(stderr, "bench_family_levels: %s: %s\n", folder.c_str(), ec.message().c_str());
  }
  std::sort(tunes.begin(), tunes.end());

  pc::Settings settings;
  settings.headless = true;
  settings.turbo = true;
  settings.audio = true;
  settings.startTimeOfDay = 12 * 3600.0;
  auto synthOf = [&](const std::string& font) {
    return [&settings, font]() -> std::unique_ptr<pc::sound::MidiPlayer> {
      (void)settings;
      auto synth = std::make_unique<pc::sound::Synth>();
      if (!synth->open(font)) {
        std::fprintf(stderr, "bench_family_levels: %s cannot be loaded\n", font.c_str());
        std::exit(1);
      }
      return synth;
    };
  };
  auto makeFm = [&]() -> std::unique_ptr<pc::sound::MidiPlayer> { return std::make_unique<pc::sound::FmDriver>(*bank); };

  // Per part: each tune's levels in dB against its whole, for A, B and FM.
  struct Levels {
    std::vector<double> a, b, fm, diff;
  };
  std::map<int, Levels> parts;
  for (const std::string& path : tunes) {
    const std::vector<std::uint8_t> bytes = readAll(path);
    const std::optional<MidiTune> tune = formats::readMidiFile(bytes.data(), bytes.size());
    if (!tune) continue;
    // The parts that sound within the rendered stretch.
    const formats::MidiTempoMap tempo(*tune);
    std::vector<int> used;
    int program[16] = {};
    for (const MidiEvent& e : tune->events) {
      if (e.isTempo()) continue;
      if (static_cast<double>(tempo.micros(e.tick)) / 1e6 >= seconds) break;
      const int channel = formats::midiChannel(e.status);
      const std::uint8_t message = formats::midiMessage(e.status);
      if (message == formats::kMidiProgram) program[channel] = e.data1;
      if (message != formats::kMidiNoteOn || e.data2 == 0) continue;
      const int part = channel == formats::kMidiPercussionChannel ? 100 + e.data1 : program[channel] / 8;
      if (std::find(used.begin(), used.end(), part) == used.end()) used.push_back(part);
    }
    std::sort(used.begin(), used.end());
    const std::vector<std::uint8_t> whole = partFile(*tune, -1);
    const double all[3] = {render(settings, synthOf(args[1]), whole, seconds),
                           render(settings, synthOf(args[2]), whole, seconds), render(settings, makeFm, whole, seconds)};
    if (all[0] <= 0 || all[1] <= 0 || all[2] <= 0) continue;
    std::printf("%s:", std::filesystem::path(path).filename().string().c_str());
    for (int part : used) {
      const std::vector<std::uint8_t> file = partFile(*tune, part);
      const double e[3] = {render(settings, synthOf(args[1]), file, seconds),
                           render(settings, synthOf(args[2]), file, seconds), render(settings, makeFm, file, seconds)};
      // A part the soundfonts or FM leave silent says nothing of its balance.
      if (e[0] <= 0 || e[1] <= 0 || e[2] <= 0) continue;
      double db[3];
      for (int k = 0; k < 3; ++k) db[k] = 10 * std::log10(e[k] / all[k]);
      Levels& l = parts[part];
      l.a.push_back(db[0]);
      l.b.push_back(db[1]);
      l.fm.push_back(db[2]);
      l.diff.push_back(db[2] - (db[0] + db[1]) / 2);
      std::printf(" %s%d %+.1f", part >= 100 ? "d" : "f", part >= 100 ? part - 100 : part + 1, l.diff.back());
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  std::printf("\n%zu tunes, up to %.0f s each; levels in dB against the whole tune, medians over the tunes\n",
              tunes.size(), seconds);
  std::printf("%-22s %5s %9s %9s %9s %11s\n", "part", "tunes", "A", "B", "FM", "FM - mean");
  for (const auto& [part, l] : parts) {
    const std::string name = part >= 100 ? "drum " + std::to_string(part - 100) : kFamilies[part];
    std::printf("%-22s %5zu %9.1f %9.1f %9.1f %+11.1f\n", name.c_str(), l.diff.size(), median(l.a), median(l.b),
                median(l.fm), median(l.diff));
  }
  return 0;
}
