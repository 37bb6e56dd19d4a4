// Whole runs of the game with music, from starter through the batch file
// and a driver to the game, heard through the WAV output.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/programs.h"
#include "platform/host/headless.h"
#include "platform/vtime.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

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

class GameWithMusic : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    apps::registerProjectPrograms();
  }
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
}  // namespace sound_test
