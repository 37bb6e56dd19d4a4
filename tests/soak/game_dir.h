#pragma once
// A copy of the laid-out game directory in a temporary current directory,
// and a scripted player that drives whole runs of it by watching which stage
// each program has reached.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "apps/programs.h"
#include "game/menu.h"
#include "game/play_state.h"
#include "platform/host/host.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"
#include "platform/sound/card.h"
#include "platform/vtime.h"

namespace proof_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Every data file that the programs read.
inline const std::vector<std::string> kDataFiles = {
    "options.dat", "base.joo",  "rip.joo",   "alku2.joo", "ktaateks.dat", "viha.dat",
    "alus1.dat",   "alus2.dat", "alus3.dat", "alus4.dat", "alus5.dat",    "alus6.dat",
    "alus7.dat",   "alus8.dat", "MENUMUSA.MID", "DRIVERS.DAT", "FMBANK.DAT"};

// Program files as the game directory holds them.
inline const std::vector<std::pair<std::string, std::string>> kProgramFiles = {
    {"starter", "starter"},   {"menu.jod", "menu"},       {"sbmidchk.exe", "sbmidchk"},
    {"sbmidi.exe", "sbmidi"}, {"sb122old.exe", "sb122old"}};

inline pc::Settings runSettings() {
  pc::Settings s = pc_test::headlessSettings(10 * 3600.0);
  s.blaster = "A220 I5 D1 H5 P330 T6";
  return s;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline int openFileDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Bytes allocated and in use, including large blocks the allocator maps.
inline std::size_t heapBytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Name -> content of every regular file of the current directory; a
// directory or an unreadable file shows as a marker.
inline std::map<std::string, std::string> directorySnapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      files[name] = "<directory>";
    } else if (access(name.c_str(), R_OK) != 0) {
      files[name] = "<unreadable>";
    } else {
      files[name] = readFile(entry.path());
    }
  }
  return files;
}

// How many times `menu` has started in this process: the game's entry is
// registered through this count.
inline int& menuStarts() {
  static int starts = 0;
  return starts;
}
inline void countedMenuMain() {
  ++menuStarts();
  game::menuMain();
}

class GameDirTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "proof-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const std::filesystem::path game = PC_GAME_DIR;
    for (const std::string& name : kDataFiles) {
      ASSERT_TRUE(std::filesystem::is_regular_file(game / name))
          << (game / name) << " is missing: build the whole project first";
      std::filesystem::copy_file(game / name, dir_ / name);
    }
    std::filesystem::current_path(dir_);
    apps::registerProjectPrograms();
    pc::registerProgram("menu", countedMenuMain);
    for (const auto& [file, id] : kProgramFiles) ASSERT_TRUE(pc::writeProgramFile(file, id));
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    // Give back what a test made unreadable, so it can be removed (never
    // through a link: some cases link to devices or to files outside).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
      if (!entry.is_symlink())
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// Plays whole runs: holds Esc from each start of `menu` until play begins
// (which skips GET READY's wait and the launch), quits with Q after some
// frames, answers the game-over picture with Space, and once the planned
// number of games is over ends the game with an untrapped break (so a batch
// file and the launcher around it finish their work). About once a second
// it presses a key again (Esc while holding it, else Enter), which ends a
// run-time error report's wait. A run that takes longer than the limit ends with kTimedOut.
struct PlayerPlan {
  int games = 1;
  std::uint64_t framesPerGame = 3;
  bool randomInput = false;           // random pointer, buttons and keys while playing
  std::uint64_t stopAfterFrames = 0;  // 0: no limit by frames
  std::uint32_t seed = 1;
  pc::Nanos limit = 3600 * pc::kSecond;
  std::function<void(int game)> atGameStart;  // called as game n begins
  std::function<void(int game)> atPlay;       // called as game n's play begins
};

inline constexpr int kTimedOut = 99;

class Player : public pc::Host {
 public:
  explicit Player(PlayerPlan plan) : plan_(std::move(plan)), random_(plan_.seed), starts_(menuStarts()) {
    holdEsc();  // `starter` skips its intro too
  }

  void refresh() override {
    if (pc::virtualNow() > plan_.limit) throw pc::PowerOff{kTimedOut};
    ++refreshes_;
    if (menuStarts() != starts_) newGame();
    if (!playing_ && gamesStarted_ > 0 && game::state.frameCount > 0) {
      playing_ = true;
      releaseEsc();
      if (plan_.atPlay) plan_.atPlay(gamesStarted_);
    }
    if (playing_) {
      countFrames();
      if (plan_.randomInput && !quitSent_) randomInput();
      if (framesThisGame_ >= plan_.framesPerGame && !quitSent_) {
        tap(16, 'q');
        quitSent_ = true;
      }
    }
    if (quitSent_ && gamesStarted_ <= plan_.games && refreshes_ % 5 == 0) tap(57, ' ');
    if (refreshes_ % pc::kRefreshRate == 0) {
      if (escHeld_)
        holdEsc();
      else
        tap(28, '\r');
    }
  }

  int gamesStarted() const { return gamesStarted_; }
  std::uint64_t frames() const { return frames_; }

 private:
  void newGame() {
    starts_ = menuStarts();
    ++gamesStarted_;
    framesThisGame_ = 0;
    quitSent_ = false;
    playing_ = false;
    if (gamesStarted_ > plan_.games) {
      releaseEsc();
      pc::requestBreak();
      return;
    }
    if (plan_.atGameStart) plan_.atGameStart(gamesStarted_);
    holdEsc();
  }

  void holdEsc() {
    pc::keyEvent(1, false, true);
    escHeld_ = true;
  }
  void releaseEsc() {
    if (escHeld_) pc::keyEvent(1, false, false);
    escHeld_ = false;
  }

  // The game counts its frames (F4 is never pressed, so nothing resets
  // the count within a game).
  void countFrames() {
    const auto count = static_cast<std::uint64_t>(game::state.frameCount);
    if (count > framesThisGame_) frames_ += count - framesThisGame_;
    framesThisGame_ = count;
    if (plan_.stopAfterFrames && frames_ >= plan_.stopAfterFrames) throw pc::PowerOff{0};
  }

  static void tap(std::uint8_t makeCode, char character) {
    pc::keyEvent(makeCode, false, true, character);
    pc::keyEvent(makeCode, false, false);
  }

  // Pointer moves anywhere (also off the playfield), both buttons, and now
  // and then a key: letters, digits, F1-F3, cursor keys, Esc, Enter.
  void randomInput() {
    std::uniform_int_distribution<int> percent(0, 99);
    pc::setPointerPosition(std::uniform_int_distribution<int>(-20, 340)(random_),
                           std::uniform_int_distribution<int>(-20, 220)(random_));
    if (percent(random_) < 20) pc::setPointerButton(0, percent(random_) < 60);
    if (percent(random_) < 5) pc::setPointerButton(1, percent(random_) < 50);
    if (percent(random_) < 10) {
      static const std::uint8_t keys[] = {30, 31, 32, 2, 3, 57, 28, 59, 60, 61, 72, 80, 75, 77, 1, 14, 15};
      const std::uint8_t key = keys[std::uniform_int_distribution<std::size_t>(0, std::size(keys) - 1)(random_)];
      pc::keyEvent(key, key >= 71 && key <= 80, true);
      pc::keyEvent(key, key >= 71 && key <= 80, false);
    }
  }

  PlayerPlan plan_;
  std::mt19937 random_;
  int starts_;
  std::uint64_t refreshes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t framesThisGame_ = 0;
  int gamesStarted_ = 0;
  bool quitSent_ = false;
  bool escHeld_ = false;
  bool playing_ = false;
};

// Runs a whole PC with the player as its host; returns the exit status.
// `drivers`: the resident music drivers are loaded first, as the batch file
// would.
inline int play(Player& player, const std::string& program, const std::string& arguments = "",
                const pc::Settings& settings = runSettings(), bool drivers = false) {
  pc::powerOn(settings);
  if (drivers && !pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi))
    ADD_FAILURE() << "the music drivers cannot be loaded (no General MIDI soundfont?)";
  pc::setPointerPresent(true);
  pc::attachHost(&player);
  const int status = pc::runFirstProgram(program, arguments);
  pc::attachHost(nullptr);
  pc::powerOff();
  return status;
}

// A number from the environment (the long opt-in variants), else `fallback`.
inline long long environmentNumber(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

}  // namespace proof_test
