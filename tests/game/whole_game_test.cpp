// Whole runs of `menu` on the headless PC: a scripted player from GET READY
// through play and game over to the next GET READY.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/menu.h"
#include "platform/host/headless.h"
#include "platform/process.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

// Times in virtual seconds, with room for the cost model to change: start-up
// takes about 7 s (GET READY typed, the wait run out, wiped), the launch
// about 4 s, so play starts near 11 s; a restart needs the same again.
const char* const kScript = R"(
0 mouse 100 10
3 button left down
9 capture launch.png
20 capture play.png
21 tap F1
21.5 tap F3
22 tap F4
24 tap Q
27 capture gameover.png
28 tap Space
29.5 capture getready.png
45 end
)";

class WholeGameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // No damage at this difficulty: only Q ends the game.
    writeGameFiles("on", "alus1.dat", "no such level");
    ASSERT_TRUE(pc::writeProgramFile("menu.exe", "menu"));
    pc::registerProgram("menu", game::menuMain);
    captures_ = std::filesystem::path(PC_BINARY_DIR) / "tests" / "game_captures";
    std::filesystem::create_directories(captures_);
  }

  std::string run(const std::string& name) {
    const std::string traceName = (captures_ / name).string();
    pc::Settings settings = testSettings();
    settings.scriptText = kScript;
    settings.tracePath = traceName;
    settings.screenshotDir = captures_.string();
    EXPECT_EQ(pc::runHeadless(settings, "menu"), 0);
    std::ifstream in(traceName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path captures_;
};

// The value of a field in a trace line, as written.
std::string fieldOf(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  std::size_t end = start;
  int depth = 0;
  while (end < line.size()) {
    const char c = line[end];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (c == ',' || c == '}')) break;
    ++end;
  }
  return line.substr(start, end - start + (line[end] == ']' ? 1 : 0));
}

TEST_F(WholeGameTest, PlayShootQuitAndStartAgain) {
  const std::string trace = run("trace.jsonl");
  std::istringstream lines(trace);
  std::string line;
  std::string lastOfFirstGame;
  std::string firstOfSecondGame;
  bool restarted = false;
  int framesOfFirstGame = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("{\"restart\"", 0) == 0) {
      restarted = true;
      continue;
    }
    if (!restarted) {
      lastOfFirstGame = line;
      ++framesOfFirstGame;
    } else if (firstOfSecondGame.empty()) {
      firstOfSecondGame = line;
    }
  }
  ASSERT_GT(framesOfFirstGame, 400);
  EXPECT_GE(std::stof(fieldOf(lastOfFirstGame, "kills")), 1.0f) << lastOfFirstGame;
  EXPECT_EQ(fieldOf(lastOfFirstGame, "leftButton"), "-1");
  EXPECT_EQ(fieldOf(lastOfFirstGame, "frameDelay"), "100");
  EXPECT_EQ(fieldOf(lastOfFirstGame, "speedFactor"), "2");
  EXPECT_EQ(fieldOf(lastOfFirstGame, "fpsDisplayOn"), "1");
  // The second game starts from nothing of the first.
  ASSERT_TRUE(restarted);
  ASSERT_FALSE(firstOfSecondGame.empty());
  const std::pair<const char*, const char*> fresh[] = {
      {"frame", "1"},           {"kills", "0"},          {"damage", "1"},
      {"frameDelay", "0"},      {"speedFactor", "1"},    {"enemyShotBoost", "0"},
      {"fpsDisplayOn", "0"},    {"frameCount", "0"},     {"fireCounter", "0"},
      {"shipX", "100"},         {"shipY", "10"},         {"lastClockText", "\"\""},
      {"enemyX", "[600, 800, 1000, 700]"}, {"enemyState", "[\"elossa\", \"elossa\", \"elossa\", \"elossa\"]"},
      {"enemyShotActive", "[0, 0, 0, 0]"},
  };
  for (const auto& [name, value] : fresh) EXPECT_EQ(fieldOf(firstOfSecondGame, name), value) << name;
  for (const char* png : {"launch.png", "play.png", "gameover.png", "getready.png"})
    EXPECT_TRUE(std::filesystem::exists(captures_ / png)) << png;
}

TEST_F(WholeGameTest, SameScriptSameTrace) {
  const std::string first = run("first.jsonl");
  const std::string second = run("second.jsonl");
  // A new run starts the file afresh.
  EXPECT_EQ(run("first.jsonl"), first);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace game_test
