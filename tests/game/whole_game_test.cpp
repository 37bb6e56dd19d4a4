// Whole runs of `menu` on the headless PC: a scripted player from GET READY
// through play and game over to the next GET READY.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/menu.h"
#include "platform/host/headless.h"
#include "platform/dos/process.h"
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
    // One folder a test: ctest runs them side by side, and a capture never
    // replaces one that another run put there meanwhile.
    captures_ = std::filesystem::path(PC_BINARY_DIR) / "tests" / "game_captures" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(captures_);
  }

  std::string run(const std::string& name, const char* script = kScript) {
    const std::string traceName = (captures_ / name).string();
    pc::Settings settings = testSettings();
    settings.scriptText = script;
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

// The frames of the first game in a trace, up to its restart.
std::vector<std::string> firstGame(const std::string& trace) {
  std::vector<std::string> frames;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line) && line.rfind("{\"restart\"", 0) != 0) frames.push_back(line);
  return frames;
}

// Numbers of an array field: "[1, 2.5, 3]".
std::vector<float> numbersOf(const std::string& array) {
  std::vector<float> out;
  std::string text = array.substr(1, array.size() - 2);
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::stof(item));
  return out;
}

const char* const kHardScript = R"(
0 mouse 100 60
3 button left down
14 mouse 200 120
18 mouse 40 30
20 tap F1
21 tap F3
24 mouse 150 150
27 tap F3
28 tap F4
30 mouse 250 80
34 mouse 100 20
38 tap F2
40 mouse 60 100
55 end
)";

TEST_F(WholeGameTest, EveryFrameKeepsThePlayStateInvariantsAndDamageComesInRamsAndShots) {
  writeOptions({"Stars", "on", "Music", "off", "Ship", "alus1.dat", "Level", "normaali", "Driver", "1", "Extra", "x"});
  const std::vector<std::string> frames = firstGame(run("hard.jsonl", kHardScript));
  ASSERT_GT(frames.size(), 400u);
  const float ram = 15.0f * 3.32f;
  float lastDamage = 1.0f;
  float lastKills = 0.0f;
  int hits = 0;
  // Per slot: re-entry x after leaving and after an explosion.
  const float leaving[] = {300.0f, 600.0f, 700.0f, 500.0f};
  const float blast[] = {300.0f, 500.0f, 600.0f, 350.0f};
  std::vector<float> lastX;
  float lastFactor = 1.0f;
  int reentries = 0;
  for (const std::string& line : frames) {
    const std::string at = "frame " + fieldOf(line, "frame");
    for (const char* flag : {"shotFlying", "gaugeDirty", "fpsDisplayOn"}) {
      const std::string v = fieldOf(line, flag);
      ASSERT_TRUE(v == "0" || v == "1") << at << " " << flag << " " << v;
    }
    const float factor = std::stof(fieldOf(line, "speedFactor"));
    ASSERT_TRUE(factor == 1.0f || factor == 2.0f) << at;
    ASSERT_EQ(std::stof(fieldOf(line, "enemyShotBoost")), factor - 1.0f) << at;
    const float delay = std::stof(fieldOf(line, "frameDelay"));
    ASSERT_TRUE(delay >= 0.0f && delay <= 1500.0f && std::fmod(delay, 100.0f) == 0.0f) << at;
    const float fire = std::stof(fieldOf(line, "fireCounter"));
    ASSERT_TRUE(fire >= 0.0f && fire == std::floor(fire)) << at;
    const std::string states = fieldOf(line, "enemyState");
    const std::vector<float> radii = numbersOf(fieldOf(line, "blastRadius"));
    std::istringstream names(states.substr(1, states.size() - 2));
    std::string name;
    for (int slot = 0; slot < 4 && std::getline(names, name, ','); ++slot) {
      const bool dead = name.find("\"dead\"") != std::string::npos;
      ASSERT_TRUE(dead || name.find("\"elossa\"") != std::string::npos) << at << " " << name;
      if (!dead) {
        ASSERT_EQ(radii[static_cast<std::size_t>(slot)], 1.0f) << at << " slot " << slot + 1;
      }
    }
    for (const float active : numbersOf(fieldOf(line, "enemyShotActive")))
      ASSERT_TRUE(active == 0.0f || active == 1.0f) << at;
    // Damage only grows, by whole rams and half-ram shots.
    const float damage = std::stof(fieldOf(line, "damage"));
    const float added = damage - lastDamage;
    ASSERT_GE(added, 0.0f) << at;
    const float halves = added / (ram / 2.0f);
    ASSERT_NEAR(halves, std::round(halves), 1e-3f) << at << " added " << added;
    hits += static_cast<int>(std::round(halves));
    lastDamage = damage;
    const float kills = std::stof(fieldOf(line, "kills"));
    ASSERT_GE(kills, lastKills) << at;
    lastKills = kills;
    // Enemies move left by the speed factor, or re-enter at their slot's x.
    const std::vector<float> xs = numbersOf(fieldOf(line, "enemyX"));
    for (std::size_t slot = 0; slot < 4 && !lastX.empty(); ++slot) {
      const float moved = lastX[slot] - xs[slot];
      if (moved == factor || moved == lastFactor) continue;
      ASSERT_TRUE(xs[slot] == leaving[slot] || xs[slot] == blast[slot]) << at << " slot " << slot + 1 << " x " << xs[slot];
      ++reentries;
    }
    lastX = xs;
    lastFactor = factor;
  }
  EXPECT_GT(reentries, 0);
  EXPECT_GT(hits, 0);
  EXPECT_GT(lastKills, 0.0f);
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
