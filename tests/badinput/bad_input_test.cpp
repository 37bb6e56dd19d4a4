// Damaged, missing and odd input for both programs, in a copy of the game
// directory: each case ends in the run-time error report naming the file
// with a non-zero exit status, or the game goes on (the music module only
// sets soundError); either way nothing else in the directory changes.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/play_state.h"
#include "music/music.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/dos/realmem.h"
#include "platform/sound/card.h"
#include "tests/soak/game_dir.h"
#include "tests/support/file_size_limit.h"

namespace proof_test {
namespace {

enum class Damage { Missing, Empty, Truncated, TooLong, Trailing, Directory, Unreadable };

const char* damageName(Damage d) {
  switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Truncated: return "truncated";
    case Damage::TooLong: return "too long";
    case Damage::Trailing: return "trailing bytes";
    case Damage::Directory: return "a directory";
    case Damage::Unreadable: return "unreadable";
  }
  return "?";
}

// A block image whose header claims `length` bytes and which holds them all.
std::string blockImage(std::size_t length) {
  std::string bytes = {'\xFD', '\x00', '\xA0', '\x00', '\x00', static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8)};
  bytes.append(length, '\x07');
  return bytes;
}

// The damaged file's content (Missing, Directory and Unreadable aside).
std::string damaged(const std::string& name, const std::string& original, Damage d) {
  const bool picture = name.ends_with(".joo");
  const bool sprite = name.ends_with(".dat") && name != "options.dat" && name != "DRIVERS.DAT";
  switch (d) {
    case Damage::Empty: return {};
    case Damage::Truncated:
      if (name == "options.dat") return "stars\r\non\r\nmusic\r\n";  // three fields
      return original.substr(0, original.size() / 2);
    case Damage::TooLong:
      if (picture) return blockImage(64001);  // one byte more than the screen
      if (sprite) return blockImage(2701);    // one byte more than a sprite buffer
      if (name == "MENUMUSA.MID") return original + std::string(524272 - original.size(), '\0');
      return original + "x";  // DRIVERS.DAT of 1025 bytes
    case Damage::Trailing: {
      std::string more = original;
      for (int i = 0; i < 2000; ++i) more += "extra, \"field\"\r\n";
      return more;
    }
    default: return original;
  }
}

struct Case {
  const char* file;
  Damage damage;
  const char* program;     // "menu" or "starter"
  const char* error;       // the report's text; nullptr: the game goes on
  int soundError = -1;     // soundError once play begins; -1: not looked at
  bool fileRemoved = false;  // the damaged file is gone afterwards (empty ones the music module deletes)
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.program << " with " << c.file << " " << damageName(c.damage);
}

constexpr const char* kNotFound = "File not found";
constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kAccess = "Path/File access error";
constexpr const char* kTooBig = "Bad file format";

const Case kCases[] = {
    {"options.dat", Damage::Missing, "menu", kNotFound},
    {"options.dat", Damage::Empty, "menu", kPastEnd},
    {"options.dat", Damage::Truncated, "menu", kPastEnd},
    {"options.dat", Damage::Trailing, "menu", nullptr},
    {"options.dat", Damage::Directory, "menu", kAccess},
    {"options.dat", Damage::Unreadable, "menu", kAccess},
    {"options.dat", Damage::Missing, "starter", kNotFound},
    {"options.dat", Damage::Empty, "starter", kPastEnd},
    {"options.dat", Damage::Truncated, "starter", kPastEnd},
    {"options.dat", Damage::Trailing, "starter", nullptr},
    {"options.dat", Damage::Directory, "starter", kAccess},

    {"alku2.joo", Damage::Missing, "starter", kNotFound},
    {"alku2.joo", Damage::Empty, "starter", kPastEnd},
    {"alku2.joo", Damage::Truncated, "starter", kPastEnd},
    {"alku2.joo", Damage::TooLong, "starter", kTooBig},
    {"alku2.joo", Damage::Directory, "starter", kAccess},
    {"alku2.joo", Damage::Unreadable, "starter", kAccess},

    {"base.joo", Damage::Missing, "menu", kNotFound},
    {"base.joo", Damage::Empty, "menu", kPastEnd},
    {"base.joo", Damage::Truncated, "menu", kPastEnd},
    {"base.joo", Damage::TooLong, "menu", kTooBig},
    {"base.joo", Damage::Trailing, "menu", nullptr},
    {"base.joo", Damage::Directory, "menu", kAccess},
    {"rip.joo", Damage::Missing, "menu", kNotFound},
    {"rip.joo", Damage::Empty, "menu", kPastEnd},
    {"rip.joo", Damage::Truncated, "menu", kPastEnd},
    {"rip.joo", Damage::TooLong, "menu", kTooBig},
    {"rip.joo", Damage::Directory, "menu", kAccess},
    {"rip.joo", Damage::Unreadable, "menu", kAccess},

    {"ktaateks.dat", Damage::Missing, "menu", kNotFound},
    {"ktaateks.dat", Damage::Empty, "menu", kPastEnd},
    {"ktaateks.dat", Damage::Truncated, "menu", kPastEnd},
    {"ktaateks.dat", Damage::TooLong, "menu", kTooBig},
    {"ktaateks.dat", Damage::Directory, "menu", kAccess},
    {"viha.dat", Damage::Missing, "menu", kNotFound},
    {"viha.dat", Damage::Empty, "menu", kPastEnd},
    {"viha.dat", Damage::Truncated, "menu", kPastEnd},
    {"viha.dat", Damage::TooLong, "menu", kTooBig},
    {"viha.dat", Damage::Trailing, "menu", nullptr},
    {"alus1.dat", Damage::Missing, "menu", kNotFound},
    {"alus1.dat", Damage::Empty, "menu", kPastEnd},
    {"alus1.dat", Damage::Truncated, "menu", kPastEnd},
    {"alus1.dat", Damage::TooLong, "menu", kTooBig},
    {"alus1.dat", Damage::Directory, "menu", kAccess},
    {"alus1.dat", Damage::Unreadable, "menu", kAccess},

    // A tune that cannot be loaded or played only sets soundError: the
    // launch screen still asks the driver to play, which refuses (11, "COULD
    // NOT PLAY MUSIC"), and the game plays on silent. An empty file is
    // deleted, as a missing one that the open created would be.
    {"MENUMUSA.MID", Damage::Missing, "menu", nullptr, 11},
    {"MENUMUSA.MID", Damage::Empty, "menu", nullptr, 11, true},
    {"MENUMUSA.MID", Damage::Truncated, "menu", nullptr, 11},
    {"MENUMUSA.MID", Damage::TooLong, "menu", nullptr, 11},
    // Without the reference images the drivers are found by their names.
    {"DRIVERS.DAT", Damage::Missing, "menu", nullptr, 0},
    {"DRIVERS.DAT", Damage::Empty, "menu", nullptr, 0, true},
    {"DRIVERS.DAT", Damage::Truncated, "menu", nullptr, 0},
    {"DRIVERS.DAT", Damage::TooLong, "menu", nullptr, 0},
    // A directory or an unreadable file in their place cannot be opened at
    // all: the platform's own error, as for every other file.
    {"MENUMUSA.MID", Damage::Directory, "menu", kAccess},
    {"MENUMUSA.MID", Damage::Unreadable, "menu", kAccess},
    {"DRIVERS.DAT", Damage::Directory, "menu", kAccess},
};

// Runs a program of the copied game directory with a player that plays one
// game and quits. `menu` runs with the music drivers resident, as the
// batch file leaves them; `starter` runs its whole flow.
struct Outcome {
  int status = 0;
  std::string report;  // what the programs wrote to standard error
  bool played = false;
  std::int16_t soundErrorAtPlay = -1;
  std::int16_t sbmidiAtPlay = 0;
};

Outcome runProgram(const std::string& program, const pc::Settings& settings = runSettings()) {
  Outcome outcome;
  PlayerPlan plan;
  plan.games = 1;
  plan.limit = 600 * pc::kSecond;
  plan.atPlay = [&](int) {
    outcome.played = true;
    outcome.soundErrorAtPlay = music::soundError;
    outcome.sbmidiAtPlay = music::sbmidiInt;
  };
  Player player(plan);
  testing::internal::CaptureStderr();
  outcome.status = play(player, program, "", settings, /*drivers=*/program == "menu");
  outcome.report = testing::internal::GetCapturedStderr();
  return outcome;
}

std::map<std::string, std::string> withGameFileAsJod(std::map<std::string, std::string> files) {
  if (auto exe = files.find("menu.exe"); exe != files.end()) {
    files["menu.jod"] = exe->second;
    files.erase(exe);
  }
  return files;
}

class BadInputTest : public GameDirTest, public testing::WithParamInterface<Case> {};

TEST_P(BadInputTest, ClearErrorOrSoundBehaviourAndNothingElseChanges) {
  const Case& c = GetParam();
  if (c.damage == Damage::Unreadable && geteuid() == 0)
    GTEST_SKIP() << "running as root, where no file can be made unreadable";

  const std::string original = readFile(c.file);
  switch (c.damage) {
    case Damage::Missing: std::filesystem::remove(c.file); break;
    case Damage::Directory:
      std::filesystem::remove(c.file);
      std::filesystem::create_directory(c.file);
      writeFile(std::filesystem::path(c.file) / "inside", "kept");
      break;
    case Damage::Unreadable: ASSERT_EQ(chmod(c.file, 0), 0); break;
    default: writeFile(c.file, damaged(c.file, original, c.damage)); break;
  }
  if (std::string(c.program) == "menu") {
    ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
  }
  const auto before = directorySnapshot();

  const Outcome outcome = runProgram(c.program);

  if (c.error) {
    EXPECT_EQ(outcome.status, pc::kRuntimeErrorStatus);
    EXPECT_NE(outcome.report.find(c.error), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find(c.file), std::string::npos) << "the report names no file: " << outcome.report;
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.report;
    EXPECT_TRUE(outcome.played) << "the game did not reach play: " << outcome.report;
    if (c.soundError >= 0) {
      EXPECT_EQ(outcome.soundErrorAtPlay, c.soundError);
    }
    if (std::string(c.file) == "DRIVERS.DAT") {
      EXPECT_NE(outcome.sbmidiAtPlay, 0) << "the driver was not found by its name";
    }
  }

  auto expected = withGameFileAsJod(before);
  if (c.fileRemoved) expected.erase(c.file);
  EXPECT_EQ(withGameFileAsJod(directorySnapshot()), expected) << "the game directory changed";
}

INSTANTIATE_TEST_SUITE_P(DataFiles, BadInputTest, testing::ValuesIn(kCases), [](const auto& param) {
  const Case& c = param.param;
  std::string name = std::string(c.program) + "_" + c.file + "_" + damageName(c.damage);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// ---- Odd contents that are not damage ----

class OddInputTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
  }
};

TEST_F(OddInputTest, OptionsFieldCountsAndLineEnds) {
  struct Options {
    const char* what;
    std::string text;
    const char* menuError;     // nullptr: menu plays
    const char* starterError;  // nullptr: starter runs its flow
  };
  const std::string twelve = readFile("options.dat");
  const Options table[] = {
      {"seven fields", "a\r\non\r\nb\r\non\r\nc\r\nalus1.dat\r\nd\r\n", kPastEnd, kPastEnd},
      {"eight fields", "a\r\non\r\nb\r\non\r\nc\r\nalus1.dat\r\nd\r\nnormaali\r\n", nullptr, kPastEnd},
      {"bare LF lines", "stars\non\nmusic\non\nship\nalus1.dat\ndifficulty\nnormaali\n", kPastEnd, kPastEnd},
      {"quoted commas in the labels",
       "\"Stars, on or off\",on\r\n\"Music, on or off\",on\r\n\"Ship, a file\",alus1.dat\r\n"
       "\"Difficulty, a word\",normaali\r\n\"Driver, 1 or 2\",1\r\n\"Reserved, ignored\",0\r\n",
       nullptr, nullptr},
      {"the twelve fields and more", twelve + "more\r\nfields\r\n", nullptr, nullptr},
  };
  for (const Options& o : table) {
    for (const char* program : {"menu", "starter"}) {
      SCOPED_TRACE(std::string(o.what) + " read by " + program);
      writeFile("options.dat", o.text);
      if (std::string(program) == "starter") {
        ASSERT_TRUE(pc::renameDosFile("menu.exe", "menu.jod"));
      }
      const Outcome outcome = runProgram(program);
      const char* error = std::string(program) == "menu" ? o.menuError : o.starterError;
      if (error) {
        EXPECT_EQ(outcome.status, pc::kRuntimeErrorStatus);
        EXPECT_NE(outcome.report.find(error), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find("options.dat"), std::string::npos) << outcome.report;
      } else {
        EXPECT_EQ(outcome.status, 0) << outcome.report;
        EXPECT_TRUE(outcome.played);
      }
      EXPECT_EQ(readFile("options.dat"), o.text) << "options.dat was changed";
      if (!std::filesystem::exists("menu.exe")) {
        ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
      }
      EXPECT_FALSE(std::filesystem::exists("kartu.bat"));
    }
  }
}

TEST_F(OddInputTest, QuotedLabelsKeepTheValues) {
  writeFile("options.dat",
            "\"Stars, yes\",off\r\n\"Music, yes\",on\r\n\"Ship, file\",alus2.dat\r\n\"Hard, or not\",hullu\r\n");
  std::string stars, ship, difficulty;
  PlayerPlan plan;
  plan.atPlay = [&](int) {
    stars = game::state.starsOption;
    ship = game::state.shipFile;
    difficulty = game::state.difficultyWord;
  };
  Player player(plan);
  EXPECT_EQ(play(player, "menu"), 0);
  EXPECT_EQ(stars, "off");
  EXPECT_EQ(ship, "alus2.dat");
  EXPECT_EQ(difficulty, "hullu");
}

TEST_F(OddInputTest, OddBlasterValuesStillGiveACardAndAGame) {
  const char* const values[] = {"",         "garbage",   "A",          "T",     "A99999 I99 D99 H99 T99",
                                "a 2 2 0",  "I-5 D-1",   "\tA220\tT6", "T0",    "A22Z I5,D1;T3",
                                "AAAAAAAA", "P330 P330"};
  for (const char* value : values) {
    SCOPED_TRACE(std::string("BLASTER=") + value);
    pc::Settings settings = runSettings();
    settings.blaster = value;
    std::int16_t cardType = -1;
    PlayerPlan plan;
    plan.atPlay = [&](int) { cardType = music::cardType; };
    Player player(plan);
    EXPECT_EQ(play(player, "menu", "", settings, true), 0);
    EXPECT_GE(cardType, 1);
    EXPECT_LE(cardType, 9);
  }
  // A long value: every position is looked at, nothing runs past its end.
  pc::Settings settings = runSettings();
  settings.blaster = std::string(4000, 'T');
  PlayerPlan plan;
  Player player(plan);
  EXPECT_EQ(play(player, "menu", "", settings, true), 0);
}

}  // namespace
}  // namespace proof_test

namespace proof_test {
namespace {

// A tune too large for a 16-bit paragraph count is refused before DOS is
// asked: soundError 2, no block, the heap and DOS memory as they were, the
// file untouched; the driver is then asked for nothing.
void loadTooLargeTunes() {
  music::resetModuleState();
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  const std::int32_t heap = pc::heapSize();
  const std::uint16_t dosFree = pc::dosLargestFree();
  for (const std::size_t size : {std::size_t{524272}, std::size_t{524273}, std::size_t{3000000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = readFile("MENUMUSA.MID") + std::string(size - readFile("MENUMUSA.MID").size(), '\0');
    writeFile("BIG.MID", bytes);
    std::string name = "BIG";
    music::loadMidiFile(name);
    EXPECT_EQ(music::soundError, 2);
    EXPECT_EQ(music::musicSegment, 0);
    EXPECT_EQ(music::heapTaken, 0);
    EXPECT_EQ(pc::heapSize(), heap);
    EXPECT_EQ(pc::dosLargestFree(), dosFree);
    EXPECT_EQ(readFile("BIG.MID"), bytes);
    EXPECT_EQ(pc::openFileCount(), 0);
  }
  pc::endProgram();
}

TEST_F(OddInputTest, MidiFilesOfHalfAMegabyteOrMoreAreRefusedCleanly) {
  pc::registerProgram("bigtune", loadTooLargeTunes);
  pc::powerOn(runSettings());
  ASSERT_TRUE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi));
  EXPECT_EQ(pc::runFirstProgram("bigtune", ""), 0);
  pc::powerOff();
}

}  // namespace
}  // namespace proof_test

// ---- The drive: nothing outside the game directory ----

namespace proof_test {
namespace {

// Name -> what the entry is, without following links or opening FIFOs.
std::map<std::string, std::string> entries(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    struct stat st {};
    lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (S_ISFIFO(st.st_mode)) out[name] = "<fifo>";
    else if (S_ISDIR(st.st_mode)) out[name] = "<directory>";
    else out[name] = readFile(e.path());
  }
  return out;
}

std::string optionsWithShip(const std::string& ship) {
  return "stars\r\non\r\nmusic\r\non\r\nship\r\n" + ship + "\r\ndifficulty\r\nnormaali\r\ndriver\r\n1\r\nreserved\r\n0\r\n";
}

// Runs a program in a child process, so that the child can be limited
// (a full disk, another user) without the test's own process being so; the
// child's standard output and error come back through a pipe.
Outcome runInChild(const std::string& program, const std::string& arguments,
                   const std::function<bool()>& prepare) {
  int errors[2], result[2];
  if (pipe(errors) != 0 || pipe(result) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(errors[0]);
    close(result[0]);
    dup2(errors[1], 1);  // the command interpreter's messages too
    dup2(errors[1], 2);
    Outcome o;
    o.status = -1;
    if (prepare()) {
      PlayerPlan plan;
      plan.games = 1;
      plan.limit = 600 * pc::kSecond;
      plan.atPlay = [&](int) { o.played = true; };
      Player player(plan);
      o.status = play(player, program, arguments, runSettings(), program == "menu");
    }
    const int sent[2] = {o.status, o.played ? 1 : 0};
    (void)!write(result[1], sent, sizeof sent);
    _exit(0);
  }
  close(errors[1]);
  close(result[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) outcome.report.append(buffer, static_cast<std::size_t>(n));
  int got[2] = {-2, 0};
  if (read(result[0], got, sizeof got) != sizeof got) ADD_FAILURE() << "the child ended early: " << outcome.report;
  close(errors[0]);
  close(result[0]);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  outcome.status = got[0];
  outcome.played = got[1] != 0;
  return outcome;
}

// Gives the directories to the unprivileged user and becomes it; false
// when that cannot be done.
bool becomeNobody(const std::vector<std::filesystem::path>& dirs) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return false;
  for (const auto& dir : dirs) {
    if (lchown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  }
  return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 &&
         geteuid() == nobody->pw_uid;
}

struct DriveCase {
  const char* what;
  const char* program;  // "menu", "starter" or "command"
  const char* arguments;
  const char* error;    // in the report; nullptr: the run goes to its end with status 0
  const char* names;    // what the report must name
  bool links;           // also run as an unprivileged user
  // Changes the copied game directory; `outside` is a directory beside it
  // holding file.txt.
  std::function<void(const std::filesystem::path& outside)> arrange;
  // Entries that the run may remove (the launcher deletes its batch file).
  std::vector<std::string> removed = {};
};

std::ostream& operator<<(std::ostream& out, const DriveCase& c) { return out << c.what; }

const DriveCase kDriveCases[] = {
    {"batch file a symbolic link to options.dat", "starter", "", nullptr, "", true,
     [](const auto&) { std::filesystem::create_symlink("options.dat", "kartu.bat"); }, {"kartu.bat"}},
    {"batch file a symbolic link out of the directory", "starter", "", nullptr, "", true,
     [](const auto& outside) { std::filesystem::create_symlink(outside / "file.txt", "kartu.bat"); }, {"kartu.bat"}},
    {"batch file a hard link to a file outside", "starter", "", nullptr, "", true,
     [](const auto& outside) { std::filesystem::create_hard_link(outside / "file.txt", "kartu.bat"); }, {"kartu.bat"}},
    {"batch file a FIFO", "starter", "", "Path/File access error", "kartu.bat", false,
     [](const auto&) { ASSERT_EQ(mkfifo("kartu.bat", 0600), 0); }},
    {"game file a copy of the launcher", "starter", "", "Not enough memory", "kartu", false,
     [](const auto&) {
       std::filesystem::remove("menu.jod");
       ASSERT_TRUE(pc::writeProgramFile("menu.jod", "starter"));
     }},
    {"options.dat a link to an endless device", "menu", "", "File not found", "options.dat", true,
     [](const auto&) {
       std::filesystem::remove("options.dat");
       std::filesystem::create_symlink("/dev/zero", "options.dat");
     }},
    {"options.dat a link to an endless device (launcher)", "starter", "", "File not found", "options.dat", true,
     [](const auto&) {
       std::filesystem::remove("options.dat");
       std::filesystem::create_symlink("/dev/zero", "options.dat");
     }},
    {"options.dat one field of a megabyte", "menu", "", "Line buffer overflow", "options.dat", false,
     [](const auto&) { writeFile("options.dat", std::string(1 << 20, 'x') + "\r\n"); }},
    {"options.dat a FIFO", "menu", "", "Path/File access error", "options.dat", false,
     [](const auto&) {
       std::filesystem::remove("options.dat");
       ASSERT_EQ(mkfifo("options.dat", 0600), 0);
     }},
    {"ship file a FIFO", "menu", "", "Path/File access error", "alus1.dat", false,
     [](const auto&) {
       std::filesystem::remove("alus1.dat");
       ASSERT_EQ(mkfifo("alus1.dat", 0600), 0);
     }},
    {"ship file above the directory", "menu", "", "Path not found", "../alus1.dat", false,
     [](const auto&) { writeFile("options.dat", optionsWithShip("../alus1.dat")); }},
    {"ship file an absolute host path", "menu", "", "Path not found", "/etc/shadow", false,
     [](const auto&) { writeFile("options.dat", optionsWithShip("/etc/shadow")); }},
    {"ship file named with the drive", "menu", "", nullptr, "", false,
     [](const auto&) { writeFile("options.dat", optionsWithShip("C:\\ALUS2.DAT")); }},
    {"batch lines renaming files outside", "command", "evil", nullptr, "", false,
     [](const auto& outside) {
       writeFile("evil.bat", "ren ..\\" + outside.filename().string() + "\\file.txt x\r\nren " + outside.string() +
                                 "/file.txt y\r\nren C:\\options.dat ..\\z\r\n");
     }},
};

class DriveCaseTest : public GameDirTest, public testing::WithParamInterface<DriveCase> {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    outside_ = dir_.string() + "-outside";
    std::filesystem::create_directory(outside_);
    writeFile(outside_ / "file.txt", "outside\r\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(outside_);
    GameDirTest::TearDown();
  }

  void check(bool asNobody) {
    const DriveCase& c = GetParam();
    c.arrange(outside_);
    if (std::string(c.program) == "menu") {
      ASSERT_TRUE(pc::renameDosFile("menu.jod", "menu.exe"));
    }
    auto expected = entries(".");
    for (const std::string& name : c.removed) expected.erase(name);
    const auto outsideBefore = entries(outside_);

    const Outcome outcome = runInChild(c.program, c.arguments, [&] {
      return !asNobody || becomeNobody({dir_, outside_});
    });

    if (c.error) {
      EXPECT_NE(outcome.status, 0);
      EXPECT_NE(outcome.report.find(c.error), std::string::npos) << outcome.report;
      EXPECT_NE(outcome.report.find(c.names), std::string::npos) << "the report names no file: " << outcome.report;
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.report;
      if (std::string(c.program) != "command") {
        EXPECT_TRUE(outcome.played) << outcome.report;
      }
    }
    EXPECT_EQ(outcome.report.find("internal error"), std::string::npos) << outcome.report;
    EXPECT_EQ(entries(outside_), outsideBefore) << "a file outside the directory changed";
    auto after = entries(".");
    // The game file lies under either of its names after an error.
    if (after.count("menu.exe") && !expected.count("menu.exe")) {
      after["menu.jod"] = after["menu.exe"];
      after.erase("menu.exe");
    }
    EXPECT_EQ(after, expected) << "the game directory changed";
  }

  std::filesystem::path outside_;
};

// The batch file cannot be written (a full disk, stood in for by the
// file-size limit): the launcher stops with "Disk full" naming it, before
// anything runs; the game file stays under one of its two names, the
// options are untouched and no half-written batch file is left.
TEST_F(OddInputTest, FullDiskWhenTheBatchFileIsWritten) {
  ASSERT_TRUE(pc::renameDosFile("menu.exe", "menu.jod"));
  const std::string options = readFile("options.dat");
  const Outcome outcome = runInChild("starter", "", [] {
    static pc_test::FileSizeLimit full(8);
    return true;
  });
  EXPECT_EQ(outcome.status, pc::kRuntimeErrorStatus);
  EXPECT_NE(outcome.report.find("Disk full"), std::string::npos) << outcome.report;
  EXPECT_NE(outcome.report.find("kartu.bat"), std::string::npos) << outcome.report;
  EXPECT_FALSE(outcome.played) << "the game ran without its batch file";
  EXPECT_TRUE(std::filesystem::exists("menu.jod") || std::filesystem::exists("menu.exe"));
  EXPECT_EQ(readFile("options.dat"), options);
  for (const auto& [name, content] : entries("."))
    EXPECT_EQ(name.find("kartu"), std::string::npos) << name << " was left";
}

TEST_P(DriveCaseTest, NothingOutsideIsTouchedAndTheErrorIsClear) { check(false); }

// The link cases again as a user who cannot write everywhere.
class DriveLinkCaseTest : public DriveCaseTest {};

TEST_P(DriveLinkCaseTest, AsAnUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "the suite runs unprivileged already: the case above is this one";
  if (!getpwnam("nobody")) GTEST_SKIP() << "no unprivileged user to run as";
  check(true);
}

std::string driveCaseName(const testing::TestParamInfo<DriveCase>& param) {
  std::string name = param.param.what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::vector<DriveCase> linkCases() {
  std::vector<DriveCase> cases;
  for (const DriveCase& c : kDriveCases)
    if (c.links) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Drive, DriveCaseTest, testing::ValuesIn(kDriveCases), driveCaseName);
INSTANTIATE_TEST_SUITE_P(Drive, DriveLinkCaseTest, testing::ValuesIn(linkCases()), driveCaseName);

}  // namespace
}  // namespace proof_test
