#pragma once
// The music module's tests: a PC with its sound card, the module's state as
// at a program's start after every power on.
#include "music/music.h"
#include "tests/support/sound_fixture.h"

namespace music_test {

using sound_test::fileExists;
using sound_test::readFile;
using sound_test::runFor;
using sound_test::testSettings;
using sound_test::tinyMidi;
using sound_test::writeFamilyFmBank;
using sound_test::writeFile;

class MusicTest : public sound_test::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    music::resetModuleState();
  }
  void powerOn(const pc::Settings& settings) {
    SoundTest::powerOn(settings);
    music::resetModuleState();
  }
};

}  // namespace music_test
