// A recording's fingerprint and check digest: the fingerprint names the
// game directory's data by content and its programs by name and leaves the
// run's own outputs out (a capture or trace written beside the data must
// not make every replay differ); the state digest follows what a replay
// must repeat and nothing that reading it changes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host/replay_check.h"
#include "platform/screen/video.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;

class ReplayCheckTest : public TempDirTest {};

TEST_F(ReplayCheckTest, TheFingerprintNamesDataByContentProgramsByNameAndNoOutputs) {
  writeText("options.dat", "on\r\n");
  writeText("BASE.JOO", "picture");
  writeText("tune.mid", "MThd");
  writeText("menu.jod", "not even a program");
  writeText("kartu.bat", "menu\r\n");
  writeProgram("starter", "starter");
  writeText("readme", "a file without an extension that is no program");
  for (const char* output : {"shot.png", "trace.jsonl", "game.txt", "music.wav", "run.mkv"}) writeText(output, "x");
  std::filesystem::create_directory("shots.dat");  // a directory, whatever its name

  std::vector<std::string> lines = pc::fingerprintLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines.front(), std::regex("#% version .+"))) << lines.front();
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("#% soundfont (none|\\S+ [0-9a-f]{16})"))) << lines.back();
  std::vector<std::string> files(lines.begin() + 1, lines.end() - 1);
  const std::string digest = " [0-9a-f]{16}";
  const std::vector<std::string> expected = {"#% file BASE.JOO" + digest, "#% file kartu.bat", "#% file menu.jod",
                                             "#% file options.dat" + digest, "#% file starter",
                                             "#% file tune.mid" + digest};
  ASSERT_EQ(files.size(), expected.size()) << ::testing::PrintToString(files);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(std::regex_match(files[i], std::regex(expected[i]))) << files[i] << " against " << expected[i];
}

TEST_F(ReplayCheckTest, TheStateDigestFollowsScreenPaletteAndRandomSequenceOnly) {
  pc::setScreenMode(13);
  const std::uint64_t start = pc::stateDigest();
  EXPECT_EQ(pc::stateDigest(), start) << "taking the digest changes what it digests";
  pc::fillBox(10, 10, 10, 10, 4);
  const std::uint64_t pixel = pc::stateDigest();
  EXPECT_NE(pixel, start) << "one pixel";
  pc::setPaletteColour(200, 0x3F);
  const std::uint64_t palette = pc::stateDigest();
  EXPECT_NE(palette, pixel) << "one colour";
  (void)pc::randomUnit();
  EXPECT_NE(pc::stateDigest(), palette) << "one step of the random sequence";
}

}  // namespace
