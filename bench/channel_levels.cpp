// The balance of a tune's parts on each driver: the tune rendered with one
// MIDI channel sounding (the other channels' notes dropped, their programs
// and controllers kept), through the first driver's player (FluidSynth with
// the General MIDI soundfont the driver finds) and the second's (the FM
// driver with its bank), on the PC's audio bus as the game hears them. For
// each channel: its RMS over the whole render, both sides, in dB of full
// scale and in dB against the first channel that sounds (the lead); then
// each drum note of the percussion channel alone, against the lead too.
// Usage: bench_channel_levels [MIDI file = the game's MENUMUSA.MID]
//                             [FM bank = the game's FMBANK.DAT]
//                             [soundfont = the one the driver finds]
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

using formats::MidiEvent;
using formats::MidiTune;

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  return bytes;
}

// The tune again as a format 0 file, with the notes of channel `solo` only
// (-1: every channel), and of those only `note` (-1: all).
std::vector<std::uint8_t> soloFile(const formats::MidiTune& tune, int solo, int note) {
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
  for (const formats::MidiEvent& e : tune.events) {
    if (e.isTempo()) {
      delta(e.tick);
      for (std::uint8_t b : {std::uint8_t{formats::kMidiMeta}, std::uint8_t{formats::kMidiMetaTempo},
                             std::uint8_t{3}, static_cast<std::uint8_t>(e.microsPerBeat >> 16),
                             static_cast<std::uint8_t>(e.microsPerBeat >> 8), static_cast<std::uint8_t>(e.microsPerBeat)})
        track.push_back(b);
      continue;
    }
    const std::uint8_t message = formats::midiMessage(e.status);
    if (message == formats::kMidiNoteOn &&
        ((solo >= 0 && formats::midiChannel(e.status) != solo) || (note >= 0 && e.data1 != note)))
      continue;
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
    count += 2 * static_cast<std::uint64_t>(frames);
  }
  double dbfs() const { return 10 * std::log10(std::max(sum / double(count), 1e-12) / (32768.0 * 32768.0)); }
  double sum = 0;
  std::uint64_t count = 0;
};

// RMS in dBFS of the file played once on a freshly powered PC by the
// player `make` gives, and a second of its releases after the end. Fresh,
// so that nothing of a render before (the chip's hum of released channels,
// a reverb's tail) is measured with it.
template <typename Make>
double render(const pc::Settings& settings, Make make, const std::vector<std::uint8_t>& file) {
  pc::powerOn(settings);
  RmsSink sink;
  pc::setAudioSink(&sink);
  {
    std::unique_ptr<pc::sound::MidiPlayer> player = make();
    player->attachOutput();
    if (!player->load(file) || !player->play()) {
      std::fprintf(stderr, "bench_channel_levels: the player cannot play the tune\n");
      std::exit(1);
    }
    constexpr pc::Nanos kRefresh = 1000000000 / pc::kRefreshRate;
    while (player->playing()) {
      pc::charge(kRefresh);
      pc::advanceAudio(pc::virtualNow());
    }
    for (int i = 0; i < pc::kRefreshRate; ++i) {
      pc::charge(kRefresh);
      pc::advanceAudio(pc::virtualNow());
    }
    player->detachOutput();
  }
  pc::setAudioSink(nullptr);
  pc::powerOff();
  return sink.dbfs();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string game = PC_GAME_DIR;
  const std::string midiPath = argc > 1 ? argv[1] : game + "/MENUMUSA.MID";
  const std::string bankPath = argc > 2 ? argv[2] : game + "/" + formats::kFmBankFile;
  const std::vector<std::uint8_t> midi = readAll(midiPath);
  std::string problem;
  const std::optional<formats::MidiTune> tune = formats::readMidiFile(midi.data(), midi.size(), &problem);
  if (!tune) {
    std::fprintf(stderr, "bench_channel_levels: %s: %s\n", midiPath.c_str(),
                 midi.empty() ? "cannot be read" : problem.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bankBytes = readAll(bankPath);
  std::optional<formats::FmBank> bank = formats::decodeFmBank(bankBytes.data(), bankBytes.size(), problem);
  if (!bank) {
    std::fprintf(stderr, "bench_channel_levels: %s: %s\n", bankPath.c_str(),
                 bankBytes.empty() ? "cannot be read" : problem.c_str());
    return 1;
  }
  // The channels with notes, in order of number, and the drum notes.
  bool sounds[16][128] = {};
  for (const formats::MidiEvent& e : tune->events)
    if (!e.isTempo() && formats::midiMessage(e.status) == formats::kMidiNoteOn && e.data2 > 0)
      sounds[formats::midiChannel(e.status)][e.data1] = true;
  struct Row {
    int channel, note;
  };
  std::vector<Row> rows;
  for (int ch = 0; ch < 16; ++ch)
    if (std::find(std::begin(sounds[ch]), std::end(sounds[ch]), true) != std::end(sounds[ch])) rows.push_back({ch, -1});
  rows.push_back({-1, -1});
  for (int note = 0; note < 128; ++note)
    if (sounds[formats::kMidiPercussionChannel][note]) rows.push_back({formats::kMidiPercussionChannel, note});

  pc::Settings settings;
  settings.headless = true;
  settings.turbo = true;
  settings.audio = true;
  settings.startTimeOfDay = 12 * 3600.0;
  if (argc > 3) settings.soundfont = argv[3];
  pc::powerOn(settings);
  const std::optional<std::string> font = pc::sound::findSoundfont();
  pc::powerOff();
  if (!font) {
    std::fprintf(stderr, "bench_channel_levels: no General MIDI soundfont\n");
    return 1;
  }
  auto makeSynth = [&]() -> std::unique_ptr<pc::sound::MidiPlayer> {
    auto synth = std::make_unique<pc::sound::Synth>();
    if (!synth->open(*font)) {
      std::fprintf(stderr, "bench_channel_levels: %s cannot be loaded\n", font->c_str());
      std::exit(1);
    }
    return synth;
  };
  auto makeFm = [&]() -> std::unique_ptr<pc::sound::MidiPlayer> { return std::make_unique<pc::sound::FmDriver>(*bank); };

  std::printf("%s; driver 1: %s; driver 2: %s\n", midiPath.c_str(), font->c_str(), bankPath.c_str());
  std::printf("%-9s %9s %9s %11s %9s\n", "channel", "1: dBFS", "1: rel", "2: dBFS", "2: rel");
  double lead[2] = {0, 0};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::uint8_t> file = soloFile(*tune, rows[i].channel, rows[i].note);
    const double db[2] = {render(settings, makeSynth, file), render(settings, makeFm, file)};
    if (i == 0) lead[0] = db[0], lead[1] = db[1];
    const std::string name = rows[i].channel < 0 ? "all"
                             : rows[i].note < 0 ? std::to_string(rows[i].channel + 1)
                                                : std::to_string(rows[i].channel + 1) + " n" + std::to_string(rows[i].note);
    std::printf("%-9s %9.1f %9.1f %11.1f %9.1f\n", name.c_str(), db[0], db[0] - lead[0], db[1], db[1] - lead[1]);
    std::fflush(stdout);
  }
  return 0;
}
