// The batch file's outside programs (the driver test and the loaders), and
// whole runs of the game with music, heard through the WAV output.
#include <algorithm>
#include <cmath>

#include "apps/programs.h"
#include "platform/sound/audio.h"
#include "platform/host/headless.h"
#include "platform/realmem.h"
#include "platform/sound/card.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"
#include "tests/music/music_fixture.h"

namespace music_test {
namespace {

class ProgramsTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    apps::registerProjectPrograms();
    writeFamilyFmBank();
  }
};

TEST_F(ProgramsTest, DriverTestNeedsAnOutputOnly) {
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 1);  // nothing opened yet
  pc::openAudioOutput();                               // headless: the null output
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 0);
  // A soundfont asked for that is not there: the system's stands in; with
  // none the FM driver still plays, and the first driver refuses to load.
  pc::mutableSettings().soundfont = "no-such-soundfont.sf2";
  const bool system = pc::sound::findSoundfontFor("").has_value();
  EXPECT_EQ(pc::runFirstProgram("sbmidchk", ""), 0);
  EXPECT_EQ(pc::runFirstProgram("sbmidi", ""), system ? 0 : 1);
  if (system) {
    EXPECT_EQ(pc::runFirstProgram("sbmidi", "/u"), 0);
  }
  EXPECT_EQ(pc::runFirstProgram("sb122old", ""), 0);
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
  const Step steps[] = {{"sbmidi", "/u", 1, false},      {"sbmidi", "", 0, true},
                        {"sb122old", "", 1, true},       {"sbmidi", "", 1, true},
                        {"sb122old", " /U ", 0, false},  {"sb122old", "", 0, true},
                        {"sbmidi", "/x", 1, true},       {"sbmidi", "/u", 0, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(pc::runFirstProgram(s.program, s.arguments), s.status) << s.program << " " << s.arguments;
    EXPECT_EQ(pc::sound::residentDrivers().has_value(), s.residentAfter) << s.program << " " << s.arguments;
  }
  EXPECT_EQ(pc::interruptVector(0x80), pc::FarPointer{});
  EXPECT_EQ(pc::dosLargestFree(), 0xA000 - 0x0100 - 1);  // all memory back with DOS
}

TEST_F(ProgramsTest, ResidentDriversOutliveTheProgramsAroundThem) {
  ASSERT_EQ(pc::runFirstProgram("sbmidi", ""), 0);
  const auto drivers = pc::sound::residentDrivers();
  ASSERT_TRUE(drivers);
  EXPECT_TRUE(pc::dosBlockAt(drivers->midiSegment));
  pc::registerProgram("loader-parent", [] { pc::runChildProgram("sbmidi", "/u"); });
  EXPECT_EQ(pc::runFirstProgram("loader-parent", ""), 0);
  EXPECT_FALSE(pc::sound::residentDrivers());
  EXPECT_FALSE(pc::dosBlockAt(drivers->midiSegment));
}

TEST_F(ProgramsTest, AChildsMemoryIsItsOwnAndFreedAtItsEnd) {
  static std::int32_t parentHeap, heapInChild, heapAfter;
  static std::uint16_t childBlock, freeBefore, freeAfter;
  static bool childAllocated;
  pc::registerProgram("mem-child", [] {
    heapInChild = pc::heapSize();  // it takes what the parent left free
    pc::resizeHeap(-0x2000);
    music::regs = pc::RegisterBlock{};
    music::regs.ax = 0x4800;
    music::regs.bx = 0x100;
    pc::callInterrupt(0x21, music::regs);
    childAllocated = !(music::regs.flags & pc::kCarryFlag);
    childBlock = music::regs.ax;
  });
  pc::registerProgram("mem-parent", [] {
    parentHeap = pc::resizeHeap(-200000);  // leaves room for a child
    freeBefore = pc::dosLargestFree();
    pc::runChildProgram("mem-child", "");
    heapAfter = pc::heapSize();
    freeAfter = pc::dosLargestFree();
  });
  EXPECT_EQ(pc::runFirstProgram("mem-parent", ""), 0);
  EXPECT_GT(heapInChild, 0);
  EXPECT_LT(heapInChild, 200000);
  EXPECT_TRUE(childAllocated);
  EXPECT_FALSE(pc::dosBlockAt(childBlock));  // freed with the child
  EXPECT_EQ(heapAfter, parentHeap);
  EXPECT_EQ(freeAfter, freeBefore);
}

TEST_F(ProgramsTest, SoundfontsBySettingElseTheInstalledOnes) {
  pc::Settings& s = pc::mutableSettings();
  const auto system = pc::sound::findSoundfontFor("");
  s.soundfont = "given.sf2";
  // A setting that names nothing, or no soundfont: the system's stands in,
  // but never in a replay, whose soundfont is the recording's.
  EXPECT_EQ(pc::sound::findSoundfont(), system);
  writeFile("given.sf2", {1});
  EXPECT_EQ(pc::sound::findSoundfont(), system ? system : std::optional<std::string>("given.sf2"));
  EXPECT_EQ(pc::sound::findSoundfontFor("given.sf2", false), "given.sf2");
  EXPECT_FALSE(pc::sound::findSoundfontFor("missing.sf2", false));
  const std::string header("RIFF\x04\x00\x00\x00sfbk", 12);
  writeFile("given.sf2", std::vector<unsigned char>(header.begin(), header.end()));
  EXPECT_EQ(pc::sound::findSoundfont(), "given.sf2");
  s.soundfont.clear();
  const auto general = pc::sound::findSoundfont();
  if (general) {
    EXPECT_NE(general->find("/usr/share/sounds/sf2/"), std::string::npos);
  }
}

// Per second of a WAV file, the RMS of its samples.
std::vector<double> loudnessBySecond(const std::vector<std::uint8_t>& wav) {
  std::vector<double> out;
  const std::size_t perSecond = 44100 * 2;
  std::vector<std::int16_t> s((wav.size() - 44) / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
  for (std::size_t at = 0; at + perSecond <= s.size(); at += perSecond) {
    double sum = 0;
    for (std::size_t i = at; i < at + perSecond; ++i) sum += double(s[i]) * s[i];
    out.push_back(std::sqrt(sum / perSecond));
  }
  return out;
}

class GameWithMusic : public ProgramsTest {
 protected:
  // The laid-out game directory with a one-second tune, started by starter
  // with music on: the batch file loads the driver and runs the game.
  std::vector<std::uint8_t> run(const char* driver, double seconds, const std::string& dir = "run",
                                bool shippedTune = false, const std::string& script = "") {
    const std::filesystem::path game = PC_GAME_DIR;
    if (!std::filesystem::exists(game / "starter")) return {};
    const auto home = std::filesystem::current_path();
    std::filesystem::create_directory(dir);
    std::filesystem::current_path(dir);
    for (const auto& entry : std::filesystem::directory_iterator(game))
      if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                    std::filesystem::copy_options::overwrite_existing);
    if (!shippedTune) writeFile("MENUMUSA.MID", tinyMidi(2));
    const std::string options = std::string("stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\n") +
                                "driver\r\n" + driver + "\r\nspare\r\nx\r\n";
    writeFile("options.dat", std::vector<std::uint8_t>(options.begin(), options.end()));
    pc::Settings s = testSettings();
    s.scriptText = script + std::to_string(seconds) + " end\n";
    s.wavPath = "run.wav";
    pc::runHeadless(s, "starter");
    std::filesystem::current_path(home);
    return readFile(dir + "/run.wav");
  }
};

TEST_F(GameWithMusic, TuneIsHeardAndStartsAgainAfterItsEnd) {
  const std::vector<std::uint8_t> wav = run("1", 30);
  if (wav.empty()) GTEST_SKIP() << "the game directory is not laid out";
  const std::vector<double> loudness = loudnessBySecond(wav);
  ASSERT_GE(loudness.size(), 29u);
  // The launch screen starts the tune; once play has begun every frame
  // starts it again after its end, so a one-second tune sounds on and on.
  const auto heard = std::count_if(loudness.begin(), loudness.end(), [](double l) { return l > 300; });
  EXPECT_GE(heard, 8);
  for (std::size_t t = loudness.size() - 6; t < loudness.size(); ++t) EXPECT_GT(loudness[t], 300) << t;
  // And every run of the same script sounds the same to the byte.
  EXPECT_TRUE(run("1", 30, "again") == wav);
}

// Per tenth of a second from `from` seconds on, the RMS of both channels.
std::vector<double> loudnessByTenth(const std::vector<std::uint8_t>& wav, double from) {
  std::vector<double> out;
  const std::size_t perTenth = 4410 * 2;
  const std::size_t samples = (wav.size() - 44) / 2;
  for (auto at = static_cast<std::size_t>(from * 44100) * 2; at + perTenth <= samples; at += perTenth) {
    double sum = 0;
    for (std::size_t i = at; i < at + perTenth; ++i) {
      const auto v = static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
      sum += double(v) * v;
    }
    out.push_back(std::sqrt(sum / perTenth));
  }
  return out;
}

TEST_F(GameWithMusic, ShippedTuneOnTheFmChipIsHeardFromTheLaunchScreenOn) {
  const std::string skipIntro = "0 tap Esc\n1 tap Esc\n2 tap Esc\n3 tap Esc\n4 tap Esc\n";
  const std::vector<std::uint8_t> fm = run("2", 30, "fm", true, skipIntro);
  if (fm.empty()) GTEST_SKIP() << "the game directory is not laid out";
  const auto& marks = pc::stageMarks();
  const auto launch = std::find_if(marks.begin(), marks.end(), [](const pc::StageMark& m) { return m.name == "launch rise"; });
  ASSERT_NE(launch, marks.end());
  const double launchSeconds = double(launch->time) / 1e9;
  // Silent before the launch screen, and from its first tenth of a second
  // on no tenth without the tune (its bars run into each other).
  const std::vector<double> all = loudnessByTenth(fm, 0);
  const auto launchTenth = static_cast<std::size_t>(launchSeconds * 10);
  ASSERT_GE(all.size(), launchTenth + 200);
  for (std::size_t t = 0; t < launchTenth; ++t) EXPECT_LT(all[t], 60.0) << "at tenth " << t;
  for (std::size_t t = launchTenth + 1; t < all.size(); ++t) EXPECT_GT(all[t], 300.0) << "at tenth " << t;
  // The same tune on the first driver sounds otherwise, and each driver the
  // same from run to run.
  const std::vector<std::uint8_t> gm = run("1", 30, "gm", true, skipIntro);
  ASSERT_GT(gm.size(), 44u);
  const std::size_t common = std::min(gm.size(), fm.size());
  EXPECT_FALSE(std::equal(gm.begin() + 44, gm.begin() + static_cast<std::ptrdiff_t>(common), fm.begin() + 44));
  EXPECT_TRUE(run("2", 30, "fm-again", true, skipIntro) == fm);
}

TEST_F(GameWithMusic, WithoutAnyDriverTheGameRunsSilent) {
  const std::vector<std::uint8_t> wav = run("3", 20);
  if (wav.empty()) GTEST_SKIP() << "the game directory is not laid out";
  for (double rms : loudnessBySecond(wav)) EXPECT_EQ(rms, 0.0);
}

}  // namespace
}  // namespace music_test
