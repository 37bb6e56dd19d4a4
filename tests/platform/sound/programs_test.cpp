// The batch file's outside programs: the driver test and the loaders.
#include "apps/programs.h"
#include "platform/dos/process.h"
#include "platform/host/audio_output.h"
#include "platform/dos/realmem.h"
#include "platform/settings.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/sound/synth.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

// Each test starts with the project's programs registered and an instrument bank written, since
// the FM driver refuses to load without one.
class ProgramsTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    apps::registerProjectPrograms();
    writeFamilyFmBank();
  }
};

TEST_F(ProgramsTest, DriverTestNeedsAnOutputOnly) {
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 1);  // nothing opened yet
  pc::openAudioOutput();                               // headless: the null output
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 0);
  // Without a soundfont the FM driver still plays; the first driver then
  // refuses to load, and says why.
  pc::mutableSettings().soundfont = "no-such-soundfont.sf2";
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 0);
  EXPECT_EQ(pc::runFirstProgram("sbmidi", ""), 1);
  EXPECT_EQ(pc::runFirstProgram("sb122old", ""), 0);
  // Unloading here leaves no driver resident for the last check, which turns audio off and opens
  // the output again: the bank is still there, yet the test program must give 1.
  EXPECT_EQ(pc::runFirstProgram("sb122old", "/u"), 0);
  pc::mutableSettings().soundfont.clear();
  pc::mutableSettings().audio = false;
  pc::openAudioOutput();
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 1);
}

TEST_F(ProgramsTest, LoadersStayResidentUntilUnloaded) {
  struct Step {
    const char* program;
    const char* arguments;
    int status;
    bool residentAfter;
  };
  // The steps share one machine, so their order matters: each starts from what the last left
  // resident. With sbmidi loaded, a second load by either program gives 1 and leaves the drivers
  // in place; then sb122old with " /U " removes them, so either loader unloads the other's,
  // whatever the case or blanks around the switch.
  const Step steps[] = {{"sbmidi", "/u", 1, false},      {"sbmidi", "", 0, true},
                        {"sb122old", "", 1, true},       {"sbmidi", "", 1, true},
                        {"sb122old", " /U ", 0, false},  {"sb122old", "", 0, true},
                        {"sbmidi", "/x", 1, true},       {"sbmidi", "/u", 0, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(pc::runFirstProgram(s.program, s.arguments), s.status) << s.program << " " << s.arguments;
    EXPECT_EQ(pc::sound::residentDrivers().has_value(), s.residentAfter) << s.program << " " << s.arguments;
  }
  EXPECT_EQ(pc::interruptVector(0x80), pc::FarPointer{});
  // In paragraphs: 9EFFh, or 40,703, in one piece. A block left behind by any load or unload above
  // would make it smaller.
  EXPECT_EQ(pc::dosLargestFree(), 0xA000 - 0x0100 - 1);  // all memory back with DOS
}

TEST_F(ProgramsTest, ResidentDriversOutliveTheProgramsAroundThem) {
  ASSERT_EQ(pc::runFirstProgram("sbmidi", ""), 0);
  // A copy, so the segment can still be looked up once the drivers are gone.
  const auto drivers = pc::sound::residentDrivers();
  ASSERT_TRUE(drivers);
  EXPECT_TRUE(pc::dosBlockAt(drivers->midiSegment));
  // The unload runs as a child of another program, two levels away from the run that loaded the
  // drivers.
  pc::registerProgram("loader-parent", [] { pc::runChildProgram("sbmidi", "/u"); });
  EXPECT_EQ(pc::runFirstProgram("loader-parent", ""), 0);
  EXPECT_FALSE(pc::sound::residentDrivers());
  EXPECT_FALSE(pc::dosBlockAt(drivers->midiSegment));
}

TEST_F(ProgramsTest, SoundfontsBySettingElseTheInstalledOnes) {
  pc::Settings& s = pc::mutableSettings();
  s.soundfont = "given.sf2";
  EXPECT_FALSE(pc::sound::findSoundfont());  // a setting that names nothing: none
  // One byte is enough: the search goes by the file's presence, not its contents.
  writeFile("given.sf2", {1});
  EXPECT_EQ(pc::sound::findSoundfont(), "given.sf2");
  s.soundfont.clear();
  // A machine may have no soundfont installed, so an empty result passes too.
  const auto general = pc::sound::findSoundfont();
  if (general) {
    EXPECT_NE(general->find("/usr/share/sounds/sf2/"), std::string::npos);
  }
}

}  // namespace
}  // namespace sound_test
