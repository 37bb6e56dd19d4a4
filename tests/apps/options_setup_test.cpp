// The set-up program: each value by name and by its other words, bad
// values, files of odd shapes, links and other things in options.dat's
// place, and the menu.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/options_setup.h"
#include "tests/platform/pc_fixture.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so a missing file and an empty
// one look the same to the comparisons below.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are in the file before setup reads it. Binary mode keeps each CR LF as written.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The shipped file: labels with blanks and parentheses, CR LF.
std::string shipped() { return fileBytes(fs::path(PC_SOURCE_DIR) / "assets/options.dat"); }

// A file of twelve lines from the six values, with short labels.
std::string optionsOf(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += "label " + std::to_string(i + 1) + "\r\n" + values[i] + "\r\n";
  return text;
}
// The order is the file's: stars, music, ship, difficulty, driver, and a last value that no case
// here changes. Case::value in the first test indexes this order.
const std::vector<std::string> kDefaults = {"on", "on", "alus1.dat", "normaali", "1", "0"};

struct Outcome {
  int status;
  std::string out, err;
};

// Gives each test a directory of its own and runs the set-up program in process, with string
// streams for its input and output, so a test reads neither the terminal nor the current
// directory.
class OptionsSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's in place, so the pattern has to be a
    // modifiable string, and dir_ is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "pc-setup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // With the defaults the program gets no input and is told it is not on a terminal; only the menu
  // test passes interactive as true.
  Outcome setup(const std::vector<std::string>& args, const std::string& input = {}, bool interactive = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = apps::setupMain(args, dir_.string(), interactive, in, out, err);
    return {status, out.str(), err.str()};
  }
  fs::path options() const { return dir_ / "options.dat"; }
  // Nothing but options.dat (and what a case made) is left in the directory.
  bool noLeftovers() const {
    // The marker may stand anywhere in a name, so a temporary file counts as left over whatever
    // comes before or after it.
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().find(".~setup") != std::string::npos) return false;
    return true;
  }
  fs::path dir_;
};

TEST_F(OptionsSetupTest, EachValueByItsNameAndWords) {
  struct Case {
    std::vector<std::string> args;
    std::size_t value;  // which of the six (0-5)
    std::string written;
  };
  const Case cases[] = {
      {{"stars", "off"}, 0, "off"},
      {{"stars", "ON"}, 0, "on"},
      {{"music", "off"}, 1, "off"},
      {{"ship", "alus5.dat"}, 2, "alus5.dat"},
      {{"ship", "ALUS8.DAT"}, 2, "alus8.dat"},
      {{"ship", "3"}, 2, "alus3.dat"},
      {{"difficulty", "vaikea"}, 3, "vaikea"},
      {{"difficulty", "easy"}, 3, "helppo"},
      {{"difficulty", "Crazy"}, 3, "hullu"},
      {{"level", "normal"}, 3, "normaali"},
      {{"driver", "fm"}, 4, "2"},
      {{"driver", "sb122old"}, 4, "2"},
      {{"driver", "opl3"}, 4, "2"},
      {{"driver", "2"}, 4, "2"},
      {{"DRIVER", "general-midi"}, 4, "1"},
      {{"driver", "gm"}, 4, "1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> start = kDefaults;
    start[4] = c.written == "1" ? "2" : start[4];  // so that every case changes something
    writeFile(options(), optionsOf(start));
    Outcome run = setup(c.args);
    // Expected is the starting file with one value replaced. For "driver gm" the start holds "2"
    // and expected[4] becomes "1"; comparing whole files also proves that the labels and the other
    // five values stayed.
    std::vector<std::string> expected = start;
    expected[c.value] = c.written;
    EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
    EXPECT_EQ(fileBytes(options()), optionsOf(expected)) << c.args[0] << " " << c.args[1];
  }
  // Several at once, in the shipped file: its labels stay byte for byte.
  writeFile(options(), shipped());
  Outcome run = setup({"ship", "alus5.dat", "difficulty", "vaikea", "music", "on", "driver", "fm"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected = shipped();
  // The CR LF on both sides makes each search match a whole line: "1" is found as the driver's
  // value, not inside "alus1.dat". Music has no pair because the shipped file already says "on".
  for (auto [from, to] : {std::pair{"\r\nalus1.dat\r\n", "\r\nalus5.dat\r\n"}, {"\r\nnormaali\r\n", "\r\nvaikea\r\n"},
                          {"\r\n1\r\n", "\r\n2\r\n"}}) {
    // replace() throws when given npos, so a shipped file without the expected line has to stop
    // the test here.
    ASSERT_NE(expected.find(from), std::string::npos) << from;
    expected.replace(expected.find(from), std::string(from).size(), to);
  }
  EXPECT_EQ(fileBytes(options()), expected);
  EXPECT_NE(run.out.find("alus5.dat  ship 5 of 8"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the sound card's FM chip"), std::string::npos) << run.out;
  EXPECT_TRUE(noLeftovers());
}

// Status 2 stands for arguments that setup refuses; the tests of the file itself expect 1 when
// options.dat is at fault.
TEST_F(OptionsSetupTest, BadValuesChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"ship", "alus9.dat"}, 2, "\"alus9.dat\" is not a ship the game takes"},
      {{"ship", "0"}, 2, "not a ship"},
      {{"ship", "../alus1.dat"}, 2, "not a ship"},
      {{"difficulty", "medium"}, 2, "not a difficulty"},
      {{"stars", "yes"}, 2, "not a stars"},
      {{"music", ""}, 2, "not a music"},
      {{"driver", "3"}, 2, "not a driver"},
      {{"colour", "red"}, 2, "\"colour\" is none of options.dat's values"},
      {{"ship"}, 2, "a name without a value"},
      // All or nothing: the good first pair is not written either.
      {{"ship", "alus2.dat", "driver", "awe32"}, 2, "\"awe32\""},
  };
  for (const Case& c : cases) {
    // Written afresh for each row, so a row that wrongly changed the file cannot make the next one
    // fail too.
    writeFile(options(), shipped());
    Outcome run = setup(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(fileBytes(options()), shipped()) << c.message;
  }
  EXPECT_TRUE(noLeftovers());
}

TEST_F(OptionsSetupTest, FilesOfOddShapes) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> args;
    int status;
    std::string after;  // "" : unchanged
    std::string message;
  };
  const std::string rest = "d\r\n1\r\nx\r\n0\r\n";
  const Case cases[] = {
      {"a quoted label holds its comma", "\"stars, the field\"\r\non\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest,
       {"stars", "off"}, 0, "\"stars, the field\"\r\noff\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest, ""},
      {"an unquoted comma shifts every later value", "stars, the field\r\non\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest,
       {"stars", "off"}, 1, "", "line 1: a comma splits"},
      {"a quoted value stays quoted", "s\r\n\"on\"\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest,
       {"stars", "off"}, 0, "s\r\n\"off\"\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest, ""},
      {"blanks around a value stay", "s\r\n  on  \r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest,
       {"stars", "off"}, 0, "s\r\n  off  \r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest, ""},
      {"an empty value line gets the value", "s\r\n\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest,
       {"stars", "on"}, 0, "s\r\non\r\nm\r\non\r\ns\r\nalus1.dat\r\nl\r\nhullu\r\n" + rest, ""},
      {"the last line without CR LF", optionsOf(kDefaults).substr(0, optionsOf(kDefaults).size() - 2),
       {"driver", "2"}, 0, optionsOf({"on", "on", "alus1.dat", "normaali", "2", "0"}).substr(0, optionsOf(kDefaults).size() - 2), ""},
      {"lines after the twelfth stay", optionsOf(kDefaults) + "my notes, kept\r\n", {"music", "off"}, 0,
       optionsOf({"on", "off", "alus1.dat", "normaali", "1", "0"}) + "my notes, kept\r\n", ""},
      {"fewer than twelve fields", "s\r\non\r\nm\r\non\r\n", {"music", "off"}, 1, "", "has 4 of its twelve fields"},
      {"bare LF lines are one field to the game", "s\non\nm\non\ns\nalus1.dat\nl\nhullu\nd\n1\nx\n0\n",
       {"music", "off"}, 1, "", "has 1 of its twelve fields"},
      {"an empty file", "", {"music", "off"}, 1, "", "has 0 of its twelve fields"},
  };
  for (const Case& c : cases) {
    writeFile(options(), c.before);
    Outcome run = setup(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    // An empty `after` stands for `before`, so the refused rows need not repeat their text, but no
    // row can expect a file to be emptied.
    EXPECT_EQ(fileBytes(options()), c.after.empty() ? c.before : c.after) << c.what;
    if (!c.message.empty()) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
  }
  // Shown, the shifted file says so.
  writeFile(options(), std::string("stars, the field\r\non\r\n") + rest + rest + rest);
  // The file has 2 + 3 * 4 = 14 lines and, with the comma, 15 fields. Showing it still succeeds
  // with a note, while changing such a file ends with status 1.
  Outcome shown = setup({});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("Note: options.dat, line 1: a comma splits"), std::string::npos) << shown.out;
  EXPECT_TRUE(noLeftovers());
}

TEST_F(OptionsSetupTest, WhatStandsInOptionsDatsPlace) {
  // A sibling of dir_, not inside it, so links to it lead out of the game directory. TearDown does
  // not reach it; the test removes it itself.
  const fs::path outside = fs::path(dir_.string() + "-outside");
  writeFile(outside, shipped());
  struct Case {
    const char* what;
    // Run just before its row, not when the table is built, since the rows need different things
    // under the same name.
    std::function<void()> make;
    int status;
    std::string message;
    const char* changed = nullptr;  // the name setup wrote, when it did
  };
  // A plain open for reading of a FIFO without a writer would wait forever, so the last row also
  // shows that setup does not get stuck on one.
  const Case cases[] = {
      {"nothing", [] {}, 1, "no options.dat in"},
      // The game finds every name in any case: so does setup, and the file keeps its name.
      {"OPTIONS.DAT", [&] { writeFile(dir_ / "OPTIONS.DAT", shipped()); }, 0, "", "OPTIONS.DAT"},
      {"Options.Dat beside OPTIONS.DAT, the first in byte order",
       [&] {
         writeFile(dir_ / "Options.Dat", shipped());
         // "P" (0x50) sorts before "p" (0x70), so OPTIONS.DAT is the one to change. The row needs
         // a file system that tells the two names apart.
         writeFile(dir_ / "OPTIONS.DAT", shipped());
       },
       0, "", "OPTIONS.DAT"},
      {"a link leading out", [&] { fs::create_symlink(outside, options()); }, 1, "a link leading out of the game directory"},
      {"a link to nothing", [&] { fs::create_symlink(dir_ / "gone", options()); }, 1, "a link to nothing"},
      {"a directory", [&] { fs::create_directory(options()); }, 1, "is not a regular file"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(options().c_str(), 0644), 0); }, 1, "is not a regular file"},
  };
  for (const Case& c : cases) {
    c.make();
    Outcome run = setup({"music", "off"});
    EXPECT_EQ(run.status, c.status) << c.what;
    // An empty message is found in any text, so the rows that succeed do not check the error
    // output.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // Checked after every row, but it matters most for the link leading out: writing through that
    // link would change this file.
    EXPECT_EQ(fileBytes(outside), shipped()) << c.what;
    if (c.changed) {
      EXPECT_NE(fileBytes(dir_ / c.changed), shipped()) << c.what;
      // Setup must write under the name it found; a new lower-case options.dat would be a second
      // file beside the old one.
      EXPECT_FALSE(fs::exists(options())) << c.what;
      EXPECT_TRUE(noLeftovers()) << c.what;
      for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename() == c.changed) continue;
        // Whatever setup did not choose, such as Options.Dat in the row with two files, must keep
        // its bytes.
        EXPECT_EQ(fileBytes(entry.path()), shipped()) << c.what << ": " << entry.path().filename();
      }
      for (const char* name : {"OPTIONS.DAT", "Options.Dat"}) fs::remove(dir_ / name);
    }
    // Clears the place for the next row. remove() deletes a link and not its target, takes an
    // empty directory, and only returns false when nothing is there.
    fs::remove(options());
  }
  fs::remove(outside);

  // A link inside the directory is what the game reads: the new file takes
  // the link's place, and what it led to stays as it was.
  writeFile(dir_ / "mine.dat", shipped());
  // A relative target is resolved from the link's own directory, so this one stays inside dir_.
  fs::create_symlink("mine.dat", options());
  Outcome run = setup({"music", "off"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(options()));
  EXPECT_EQ(fileBytes(dir_ / "mine.dat"), shipped());
  EXPECT_NE(fileBytes(options()), shipped());
  EXPECT_NE(run.out.find("is as it was"), std::string::npos) << run.out;
  // create_hard_link fails when the new name exists, so the file from the link case has to go
  // first.
  fs::remove(options());

  // A hard link: the other name keeps the old contents.
  writeFile(dir_ / "other.dat", shipped());
  // Both names now share one file. Writing in place would change other.dat as well; it keeps its
  // contents only if setup puts a new file under the name.
  fs::create_hard_link(dir_ / "other.dat", options());
  EXPECT_EQ(setup({"music", "off"}).status, 0);
  EXPECT_EQ(fileBytes(dir_ / "other.dat"), shipped());
  EXPECT_NE(fileBytes(options()), shipped());

  // The file's permissions stay, whatever the umask.
  ASSERT_EQ(::chmod(options().c_str(), 0640), 0);
  // The hard link case left music "off", so "on" is a real change and the file is written again. A
  // file newly made with mode 0666 under umask 022 would have 0644, not the 0640 set above.
  EXPECT_EQ(setup({"music", "on"}).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(options().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(noLeftovers());
}

TEST_F(OptionsSetupTest, Menu) {
  struct Case {
    const char* what;
    std::string input;
    std::string ship, difficulty;  // afterwards
    std::string says;
  };
  // One input line answers one prompt. In the first row "3" picks the ship and "5" its value, "4"
  // the difficulty and "vaikea" its value, and the empty line saves. After a bad value the menu
  // asks for the same one again: "7" in the second row is a ship, not a choice. In the fifth row
  // the first empty line keeps the difficulty and the second ends the menu.
  const Case cases[] = {
      {"two changes, then Enter saves", "3\n5\n4\nvaikea\n\n", "alus5.dat", "vaikea", "Saved."},
      {"by name, with a bad word first", "ship\nalus9.dat\n7\n\n", "alus7.dat", "normaali", "\"alus9.dat\" is not a ship"},
      {"q ends without saving", "3\n5\nq\n", "alus1.dat", "normaali", "Nothing saved."},
      {"the end of the input saves nothing", "3\n5\n", "alus1.dat", "normaali", "Nothing saved."},
      {"Enter at a value keeps it", "4\n\n\n", "alus1.dat", "normaali", "Nothing changed."},
      {"an unknown choice", "9\n\n", "alus1.dat", "normaali", "\"9\" is none of them"},
  };
  for (const Case& c : cases) {
    writeFile(options(), optionsOf(kDefaults));
    Outcome run = setup({}, c.input, true);
    // Leaving without saving is no error: q and the end of the input give 0 too.
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(fileBytes(options()), optionsOf({"on", "on", c.ship, c.difficulty, "1", "0"})) << c.what;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.what << ": " << run.out;
  }
  // Not on a terminal, no arguments: the values are shown, by meaning.
  writeFile(options(), optionsOf({"On", "off", "alus3.dat", "x", "7", "0"}));
  // The values stand in the order of the meanings below. "On" counts as no stars because case
  // matters inside the file, although the argument "ON" is accepted and written as "on"; "x" and
  // "7" are unknown words that still get a meaning.
  Outcome shown = setup({});
  EXPECT_EQ(shown.status, 0);
  for (const char* meaning : {"no stars (only \"on\" draws them)", "silent", "ship 3 of 8", "hits do no damage",
                              "no MIDI driver"})
    EXPECT_NE(shown.out.find(meaning), std::string::npos) << meaning << "\n" << shown.out;
}

}  // namespace
