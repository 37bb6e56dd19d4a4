/*
 * Sets up a machine with sound for each test and makes the small files such tests feed it. The
 * fixture enters a temporary directory first and leaves it last, so relative names given to the
 * file helpers land there. Tests that need time to pass call runFor, which moves virtual time and
 * audio rendering forward together.
 */
#include "tests/support/sound_fixture.h"

#include <fstream>

#include "formats/fm_bank.h"
#include "platform/board/machine.h"
#include "platform/dos/files.h"
#include "platform/host/audio_output.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/dos/realmem.h"
#include "platform/vtime.h"

namespace sound_test {

pc::Settings testSettings() {
  pc::Settings s = pc_test::headlessSettings(10 * 3600.0);
  s.audio = true;
  // The small GM soundfont loads fastest; without it the search decides.
  const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (std::filesystem::exists(small)) s.soundfont = small;
  return s;
}

void SoundTest::SetUp() {
  dir_.emplace("sound-test");
  powerOn(testSettings());
}

// The directory goes last, after the output is closed and the machine is off, because resetting it
// changes back and deletes it with its contents.
void SoundTest::TearDown() {
  pc::closeAudioOutput();
  pc::powerOff();
  dir_.reset();
}

void SoundTest::powerOn(const pc::Settings& settings) {
  // The qualifier is needed: a plain powerOn here would be this member calling itself.
  pc::powerOn(settings);
  pc::resetRealMemory();
  pc::resetSoundCard();
}

void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& name) { return pc::findDosFile(name).has_value(); }

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> tinyMidi(int notes) {
  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 bpm
                                     0x00, 0xC0, 0x00};                          // piano
  for (int i = 0; i < notes; ++i) {
    const auto key = static_cast<std::uint8_t>(60 + 4 * (i % 3));
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter note at the header's division
    // of 0x01E0.
    const std::vector<std::uint8_t> on = {0x00, 0x90, key, 0x64, 0x83, 0x60, 0x80, key, 0x40};  // 480 ticks
    track.insert(track.end(), on.begin(), on.end());
  }
  const std::vector<std::uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end.begin(), end.end());
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 0};
  // Bytes 18 to 21 hold the track length, high byte first, known only now: two notes give 10 + 2 *
  // 9 + 4 = 32.
  const auto n = static_cast<std::uint32_t>(track.size());
  file[18] = static_cast<std::uint8_t>(n >> 24);
  file[19] = static_cast<std::uint8_t>(n >> 16);
  file[20] = static_cast<std::uint8_t>(n >> 8);
  file[21] = static_cast<std::uint8_t>(n);
  for (std::uint8_t b : track) file.push_back(b);
  return file;
}

void writeFamilyFmBank() {
  formats::FmBank bank;
  formats::FmPatch sine;
  sine.op[0] = formats::FmOperator{0x21, 0x3F, 0xF0, 0x0F, 0};
  sine.op[1] = formats::FmOperator{0x21, 0x00, 0xF0, 0x0F, 0};
  for (auto& f : bank.family) f = sine;
  writeFile(formats::kFmBankFile, formats::encodeFmBank(bank));
}

void runFor(double seconds) {
  // The count is cut to whole steps: 0.5 s gives 35, and anything under 1/70 s gives none.
  for (int i = 0; i < static_cast<int>(seconds * 70); ++i) {
    pc::charge(1000000000 / 70);
    pc::advanceAudio(pc::virtualNow());
  }
}

}  // namespace sound_test
