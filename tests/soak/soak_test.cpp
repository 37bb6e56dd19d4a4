// Long runs: many game overs and restarts, random play, music restarted
// again and again. Memory, open files and DOS memory must stay flat. The CI
// sizes run in turbo; PC_SOAK_GAMES, PC_SOAK_MUSIC_GAMES, PC_SOAK_FRAMES and
// PC_SOAK_MUSIC_SECONDS ask for longer runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host/audio_output.h"
#include "music/music.h"
#include "platform/sound/audio.h"
#include "platform/dos/files.h"
#include "platform/dos/realmem.h"
#include "platform/sound/card.h"
#include "tests/soak/game_dir.h"

namespace proof_test {
namespace {

struct Sample {
  std::size_t heap = 0;
  int files = 0;
};

// The PC's log of stage marks grows with every stage and frame up to its cap
// (the pacing report reads it); its own bytes are left out of the figure.
std::size_t stageMarkBytes() {
  const auto& marks = pc::stageMarks();
  std::size_t bytes = marks.capacity() * sizeof(pc::StageMark);
  for (const pc::StageMark& m : marks)
    if (m.name.capacity() > std::string().capacity()) bytes += m.name.capacity() + 1;
  return bytes;
}

Sample sample() { return {heapBytesInUse() - stageMarkBytes(), openFileDescriptors()}; }

// Growth allowed between the warmed-up sample and the last one: allocator
// slack, not a per-game leak (a byte per game over a thousand games fits).
constexpr std::size_t kHeapSlack = 64 * 1024;

void expectFlat(const Sample& warm, const Sample& last, const std::string& what) {
  EXPECT_EQ(last.files, warm.files) << "open files grew over " << what;
  if (kSanitized) return;  // the sanitizer's allocator keeps its own books; its leak check runs at exit
  EXPECT_LE(last.heap, warm.heap + kHeapSlack)
      << "heap grew from " << warm.heap << " to " << last.heap << " bytes over " << what;
}

class SoakTest : public GameDirTest {};

TEST_F(SoakTest, ThousandGameOversInOneRunKeepMemoryAndFilesFlat) {
  const int games = static_cast<int>(environmentNumber("PC_SOAK_GAMES", 1000));
  const int warmUp = std::min(20, games);
  Sample warm, last;
  PlayerPlan plan;
  plan.games = games;
  plan.framesPerGame = 2;
  plan.limit = static_cast<pc::Nanos>(games) * 60 * pc::kSecond;
  // Sampled as play begins, when no file of the game is open.
  plan.atPlay = [&](int game) {
    if (game == warmUp) warm = sample();
    if (game == games) last = sample();
  };
  // Music is on in the options but no driver is resident: the game runs
  // silent, as it does when the driver test fails. The driver's own restarts
  // have a soak of their own below.
  ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
  Player player(plan);
  ASSERT_EQ(play(player, "menu"), 0);
  ASSERT_EQ(player.gamesStarted(), games + 1);
  expectFlat(warm, last, std::to_string(games - warmUp) + " game overs");
}

// The same with the music driver resident: every game loads the tune into
// a DOS block, plays it and frees it at game over. Slower (the synthesizer
// renders every sample), so fewer games; PC_SOAK_MUSIC_GAMES asks for more.
TEST_F(SoakTest, GameOversWithTheMusicDriverKeepMemoryFlat) {
  const int games = static_cast<int>(environmentNumber("PC_SOAK_MUSIC_GAMES", 100));
  const int warmUp = std::min(5, games);
  Sample warm, last;
  std::uint16_t dosFreeWarm = 0, dosFreeLast = 0;
  PlayerPlan plan;
  plan.games = games;
  plan.framesPerGame = 2;
  plan.limit = static_cast<pc::Nanos>(games) * 60 * pc::kSecond;
  plan.atPlay = [&](int game) {
    if (game == warmUp) {
      warm = sample();
      dosFreeWarm = pc::dosLargestFree();
    }
    if (game == games) {
      last = sample();
      dosFreeLast = pc::dosLargestFree();
    }
  };
  ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
  Player player(plan);
  ASSERT_EQ(play(player, "menu", "", runSettings(), /*drivers=*/true), 0);
  ASSERT_EQ(player.gamesStarted(), games + 1);
  EXPECT_EQ(dosFreeLast, dosFreeWarm) << "DOS memory was lost over the game overs";
  expectFlat(warm, last, std::to_string(games - warmUp) + " game overs with music");
}

TEST_F(SoakTest, RandomPointerButtonsAndKeysNeverStopTheGame) {
  const auto frames = static_cast<std::uint64_t>(environmentNumber("PC_SOAK_FRAMES", 100000));
  PlayerPlan plan;
  plan.randomInput = true;
  plan.seed = 20240611;
  plan.framesPerGame = 5000;  // then Q, so game over and restarts happen too
  plan.games = 1 << 30;
  plan.stopAfterFrames = frames;
  // Generous: even at the longest frame delay a frame takes well under 50 ms.
  plan.limit = static_cast<pc::Nanos>(frames / 20 + 60) * pc::kSecond;
  ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
  Player player(plan);
  EXPECT_EQ(play(player, "menu"), 0) << "the game ended before " << frames << " frames";
  EXPECT_GE(player.frames(), frames);
  EXPECT_GT(player.gamesStarted(), 1) << "no game over and restart on the way";
}

// The game's use of the tune, again and again: load, play, keep playing
// across its end, stop; the audio is rendered all the while.
void musicRestarts() {
  const pc::Nanos span = environmentNumber("PC_SOAK_MUSIC_SECONDS", 600) * pc::kSecond;
  music::resetModuleState();
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  ASSERT_NE(music::sbmidiInt, 0);
  const std::int32_t heapBefore = pc::heapSize();
  const std::uint16_t dosFreeBefore = pc::dosLargestFree();
  Sample warm;
  for (int round = 0; pc::virtualNow() < span; ++round) {
    if (round == 1) warm = sample();
    std::string name = "MENUMUSA.MID";
    music::loadMidiFile(name);
    ASSERT_EQ(music::soundError, 0);
    music::playMusic();
    ASSERT_EQ(music::soundError, 0);
    // Half a minute of play, the tune restarted whenever it ends.
    for (int frame = 0; frame < 30 * 4; ++frame) {
      pc::charge(pc::kSecond / 4);
      pc::advanceAudio(pc::virtualNow());
      music::keepMusicPlaying();
    }
    music::stopMusic();
    ASSERT_EQ(pc::heapSize(), heapBefore) << "round " << round;
    ASSERT_EQ(pc::dosLargestFree(), dosFreeBefore) << "round " << round;
  }
  EXPECT_EQ(pc::openFileCount(), 0);
  expectFlat(warm, sample(), "ten minutes of music restarts");
  pc::endProgram();
}

TEST_F(SoakTest, TenVirtualMinutesOfMusicRestartsLeakNothing) {
  pc::registerProgram("musicsoak", musicRestarts);
  pc::Settings settings = runSettings();
  settings.audio = true;  // a null sink: the synthesizer renders every sample
  pc::powerOn(settings);
  pc::openAudioOutput();
  ASSERT_TRUE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi));
  EXPECT_EQ(pc::runFirstProgram("musicsoak", ""), 0);
  EXPECT_TRUE(pc::sound::unloadResidentDrivers());
  pc::closeAudioOutput();
  pc::powerOff();
}

}  // namespace
}  // namespace proof_test
