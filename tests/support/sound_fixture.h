#pragma once
// A fresh PC with its sound card in a temporary directory, for the tests of
// the card, its drivers and the music module that plays on them; small MIDI
// files made on the spot.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/temp_pc.h"

namespace sound_test {

pc::Settings testSettings();  // headless, turbo, 10:00:00, the small GM soundfont

class SoundTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void powerOn(const pc::Settings& settings);

 private:
  std::optional<pc_test::TempDirectory> dir_;
};

void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
bool fileExists(const std::string& name);  // in the current directory, any case
std::vector<std::uint8_t> readFile(const std::string& path);

// A format 0 file: `notes` quarter notes at 120 bpm (0.5 s each) on piano.
std::vector<std::uint8_t> tinyMidi(int notes = 2);
// An FM bank of sixteen family patches (a plain sine each) as FMBANK.DAT,
// all the second driver needs to load.
void writeFamilyFmBank();
// Virtual time passes in refreshes of 1/70 s, the audio keeping step.
void runFor(double seconds);

}  // namespace sound_test
