// The settings file: where it is, which source wins, lines the PC cannot
// use, and the template the installed game writes once. Every case keeps
// its file in a temporary directory given as XDG_CONFIG_HOME or HOME, never
// in the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "platform/host/settings_file.h"
#include "tests/support/temp_pc.h"

namespace {

using Environment = std::map<std::string, std::string>;

// Runs the real parser with a map standing in for the process environment. A name missing from the
// map gives nullptr, as an unset variable does, while a name mapped to "" gives a pointer to an
// empty string, so cases can tell the two apart. The pointers reach into env, which must stay
// alive for the call.
pc::CommandLine parse(const std::vector<std::string>& args, const Environment& env) {
  return pc::parseCommandLine(args, [&env](const char* name) -> const char* {
    auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

// Holds one temporary directory per test. The helpers agree on one place in it: env() points
// XDG_CONFIG_HOME at config, and file() and write() use config/nebula-run below that. Change one
// and the parser no longer reads what the test wrote.
class SettingsFileTest : public ::testing::Test {
 protected:
  // The file as XDG_CONFIG_HOME places it.
  std::string file() const { return (dir_.path() / "config/nebula-run/settings.conf").string(); }
  // Sets XDG_CONFIG_HOME last, so it replaces any value the caller gave; the caller's other
  // variables are kept.
  Environment env(Environment more = {}) const {
    more["XDG_CONFIG_HOME"] = (dir_.path() / "config").string();
    return more;
  }
  // Truncates what was there, so each case of a loop starts from its own text alone. Binary mode
  // keeps CR LF and zero bytes as given, and the unnamed stream is closed at the end of the
  // statement, before parse reads the file.
  void write(const std::string& text) const {
    std::filesystem::create_directories(dir_.path() / "config/nebula-run");
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Reads the bytes unchanged for exact comparison. A file that cannot be opened gives an empty
  // string, not a failure.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  pc_test::TempDirectory dir_{"pc-settings-file"};
};

TEST_F(SettingsFileTest, OptionsBeatVariablesBeatTheFileBeatsTheDefaults) {
  write("scale = 3\nvolume = 40\nfullscreen = 1\nsoundfont = /fonts/file.sf2\nspeed=\n");
  struct Case {
    std::vector<std::string> args;
    Environment variables;
    int scale;
    const char* what;
  };
  // Each row adds or removes one source for scale. With --scale 5, PC_SCALE 4 and the file's 3
  // together, the result is 5; without the option it is 4, and without either it is 3.
  const Case cases[] = {
      {{}, {}, 3, "the file's value"},
      {{}, {{"PC_SCALE", "4"}}, 4, "a variable over the file"},
      {{"--scale", "5"}, {{"PC_SCALE", "4"}}, 5, "an option over both"},
      {{"--scale=6"}, {}, 6, "an option over the file"},
      {{}, {{"PC_SCALE", ""}}, 3, "an empty variable is no value"},
  };
  for (const Case& c : cases) {
    pc::CommandLine line = parse(c.args, env(c.variables));
    EXPECT_EQ(line.settings.scale, c.scale) << c.what;
    // The file's other lines hold whatever wins for scale.
    EXPECT_EQ(line.settings.volume, 0.4f) << c.what;
    EXPECT_TRUE(line.settings.fullscreen) << c.what;
    EXPECT_EQ(line.settings.soundfont, "/fonts/file.sf2") << c.what;
    // The file's "speed=" line must be silent as well as without effect: the check on notes below
    // covers it too.
    EXPECT_EQ(line.settings.speed, 1.0) << c.what << ": an empty value keeps the default";
    EXPECT_TRUE(line.notes.empty()) << c.what << ": " << (line.notes.empty() ? "" : line.notes[0]);
  }
  // The file still says fullscreen = 1, so this shows that the variable's value is read, not
  // merely that it is set.
  EXPECT_FALSE(parse({}, env({{"PC_FULLSCREEN", "0"}})).settings.fullscreen) << "a variable turns a flag off";
}

TEST_F(SettingsFileTest, TheFileIsFoundUnderXdgConfigHomeElseHome) {
  const std::string home = dir_.path().string();
  struct Case {
    Environment variables;
    std::string path;
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset and HOME is used. With neither variable
  // the path is empty, which stands for no file.
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/nebula-run/settings.conf"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/nebula-run/settings.conf"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/nebula-run/settings.conf"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}}, "/home/u/.config/nebula-run/settings.conf"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Asks for the path alone, so the directories in the table need not exist.
    EXPECT_EQ(pc::settingsFilePath([&c](const char* name) -> const char* {
                auto found = c.variables.find(name);
                return found == c.variables.end() ? nullptr : found->second.c_str();
              }),
              c.path);
  }
  // A real file under HOME this time. The environment is given by hand below, because env() would
  // add XDG_CONFIG_HOME and that would win over HOME.
  std::filesystem::create_directories(dir_.path() / ".config/nebula-run");
  std::ofstream(dir_.path() / ".config/nebula-run/settings.conf") << "scale = 7\n";
  EXPECT_EQ(parse({}, {{"HOME", home}}).settings.scale, 7);
  // The file with scale = 7 still exists, but nothing leads to it, so scale keeps its default of
  // 0.
  EXPECT_EQ(parse({}, {}).settings.scale, 0) << "no home: no file";
}

// The installed game's pictures and videos folders: xdg-user-dirs' lines,
// else the usual names under $HOME; a line naming $HOME itself means no
// such folder of its own.
TEST_F(SettingsFileTest, TheUsersFoldersAreXdgUserDirsElseUnderHome) {
  const std::string home = dir_.path().string();
  struct Case {
    std::string lines;  // of user-dirs.dirs; "-" for no file
    std::string kind, expected;
  } cases[] = {
      {"-", "PICTURES", home + "/Pictures"},
      {"-", "VIDEOS", home + "/Videos"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "PICTURES", home + "/Bilder"},
      {"# comment\nXDG_VIDEOS_DIR=\"/data/films\"\n", "VIDEOS", "/data/films"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", "PICTURES", home + "/Pictures"},
      {"XDG_PICTURES_DIR=\"relative\"\n", "PICTURES", home + "/Pictures"},
      {"XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "PICTURES", home + "/Pictures"},
  };
  // user-dirs.dirs lies directly in the configuration directory, not in nebula-run. The directory
  // must exist before the stream opens, and the old file is removed first so that a "-" row finds
  // none wherever it stands in the table.
  for (const Case& c : cases) {
    std::filesystem::create_directories(dir_.path() / "config");
    std::filesystem::remove(dir_.path() / "config/user-dirs.dirs");
    if (c.lines != "-") std::ofstream(dir_.path() / "config/user-dirs.dirs") << c.lines;
    // Named rather than passed as a temporary, since lookup holds a reference to it and returns
    // pointers into its strings.
    const Environment e = env({{"HOME", home}});
    auto lookup = [&e](const char* name) -> const char* {
      auto found = e.find(name);
      return found == e.end() ? nullptr : found->second.c_str();
    };
    // Unusable lines fall back without a sign: "$HOME/" names the home itself and "relative" is no
    // absolute path, so both give home/Pictures. A VIDEOS line has no effect on a question about
    // PICTURES.
    EXPECT_EQ(pc::userDirectory(c.kind, lookup), c.expected) << c.lines << c.kind;
  }
  // Without HOME there is nothing to put "Pictures" under, so the answer is empty rather than a
  // relative path.
  EXPECT_EQ(pc::userDirectory("PICTURES", [](const char*) -> const char* { return nullptr; }), "") << "no home";
}

TEST_F(SettingsFileTest, EachLineThePcCannotUseIsNamedAndLeavesItsSettingAlone) {
  write("; the player's own\n"
        "volume = loud\n"           // 2
        "scale = 2\n"               // 3
        "fullscreen\n"              // 4
        "colour = red\n"            // 5
        "help = 1\n"                // 6
        "start-time = 25:00\n"      // 7
        "[window]\n"                // 8
        "speed = 3\n"               // 9
        "[broken\n"                 // 10
        "turbo = maybe\n");         // 11
  pc::CommandLine line = parse({}, env());
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "volume: \"loud\" is not a whole number from 0 to 100"},
      {4, "not a \"name = value\" line"},
      {5, "\"colour\" is not a setting"},
      {6, "\"help\" is not a setting"},
      {7, "start-time: \"25:00\" is not a time of day"},
      {9, "under [window]"},
      {10, "not a \"name = value\" line"},
      {11, "under [window]"},  // a broken heading starts no section
  };
  // Fatal on a mismatch, because the loop indexes both lists by the same i.
  ASSERT_EQ(line.notes.size(), expected.size()) << (line.notes.empty() ? "" : line.notes.back());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& note = line.notes[i];
    // rfind from position 0 can match only at the start, so this tests the prefix. The rest of the
    // note is only searched for the expected words, which leaves its other wording free.
    EXPECT_EQ(note.rfind(file() + ", line " + std::to_string(expected[i].first) + ": ", 0), 0u) << note;
    EXPECT_NE(note.find(expected[i].second), std::string::npos) << note;
  }
  EXPECT_EQ(line.settings.scale, 2) << "the good line between them";
  // From here each refused line is matched with its setting, which must still hold the default.
  EXPECT_EQ(line.settings.volume, 1.0f);
  EXPECT_FALSE(line.settings.startTimeOfDay);
  EXPECT_EQ(line.settings.speed, 1.0);
  EXPECT_FALSE(line.settings.turbo);
  EXPECT_FALSE(line.help);
}

TEST_F(SettingsFileTest, ARecordingTheFileNamesMustBeUsableOrTheLineIsANote) {
  const std::string good = (dir_.path() / "good.txt").string();
  const std::string unknown = (dir_.path() / "unknown.txt").string();
  const std::string badValue = (dir_.path() / "bad-value.txt").string();
  // The "#!" line carries the recording's own settings: a good recording sets speed to 2 as well
  // as being replayed.
  std::ofstream(good) << "#! speed 2\n0.5 press Esc\n";
  std::ofstream(unknown) << "#! scale 3\n";
  std::ofstream(badValue) << "#! speed fast\n";
  struct Case {
    std::string replay;
    const char* note;  // nullptr: the recording is used
  };
  // The "scale" row shows that a recording accepts fewer names than the settings file, where scale
  // is valid.
  const Case cases[] = {
      {good, nullptr},
      {(dir_.path() / "missing.txt").string(), "cannot read"},
      {dir_.path().string(), "is not a regular file"},
      {unknown, "\"scale\" is not a setting a recording gives"},
      {badValue, "speed: \"fast\" is not a number"},
  };
  for (const Case& c : cases) {
    write("volume = 50\nreplay = " + c.replay + "\n");
    pc::CommandLine line;
    // line is declared outside the macro so that the checks below can still use it.
    ASSERT_NO_THROW(line = parse({}, env())) << c.replay;
    EXPECT_EQ(line.settings.volume, 0.5f) << c.replay;
    if (!c.note) {
      EXPECT_TRUE(line.notes.empty()) << line.notes.front();
      EXPECT_EQ(line.settings.replayPath, good);
      EXPECT_EQ(line.settings.speed, 2.0) << "the recording's own settings";
      continue;
    }
    ASSERT_EQ(line.notes.size(), 1u) << c.replay;
    EXPECT_EQ(line.notes[0].rfind(file() + ", line 2: ", 0), 0u) << line.notes[0];
    EXPECT_NE(line.notes[0].find(c.note), std::string::npos) << line.notes[0];
    EXPECT_TRUE(line.settings.replayPath.empty()) << "the start goes on without it";
    EXPECT_EQ(line.settings.speed, 1.0);
  }
  // Given on the command line, the same recording still refuses the start.
  write("");
  // The settings file was emptied just before, so the exception can come only from the option.
  EXPECT_THROW(parse({"--replay", (dir_.path() / "missing.txt").string()}, env()), pc::SettingsError);
}

TEST_F(SettingsFileTest, OddFilesAreNotesOrNothing) {
  struct Case {
    std::string text;
    std::string note;  // empty: none
    int scale;
  };
  // The last row needs its explicit length: "scale = 4\n" is 10 bytes and "speed = 2", the zero
  // byte and the newline are 11, together 21. Without the length the string would end at the zero
  // byte and the case would test nothing. A scale of 0 is the default.
  const Case cases[] = {
      {"", "", 0},
      {"\xEF\xBB\xBFscale = 4\r\n", "", 4},              // BOM and CR LF, as an editor may leave them
      {"scale = 4 ; inline comment\n# scale = 9\n", "", 4},
      {"scale = 4\nscale = 5\n", "", 5},                 // the last one counts
      {"scale: 4", "", 4},                               // the library's other separator
      {"scale = 4\n" + std::string(300, 'x') + " = 1\n", ", line 2: too long", 4},
      {std::string("scale = 4\nspeed = 2\0\n", 21), ", line 2: not text", 4},
  };
  for (const Case& c : cases) {
    write(c.text);
    pc::CommandLine line = parse({}, env());
    EXPECT_EQ(line.settings.scale, c.scale) << c.text.substr(0, 40);
    if (c.note.empty()) {
      EXPECT_TRUE(line.notes.empty()) << line.notes[0];
    } else {
      ASSERT_EQ(line.notes.size(), 1u);
      EXPECT_NE(line.notes[0].find(c.note), std::string::npos) << line.notes[0];
    }
  }
  // The file has to go first, as a directory cannot be made where a regular file stands. The note
  // then concerns the path as a whole and has no line number.
  std::filesystem::remove(file());
  std::filesystem::create_directories(file());
  pc::CommandLine line = parse({}, env());
  ASSERT_EQ(line.notes.size(), 1u);
  EXPECT_EQ(line.notes[0], file() + " is not a file; it is not used");
}

TEST_F(SettingsFileTest, FilesTheRunCannotUseAreNotesAndNothingBlocks) {
  const std::string d = dir_.path().string();
  const std::string fifo = d + "/fifo";
  // Opening a FIFO that has no other end normally waits, and reading /dev/zero never reaches an
  // end. If the parser opened either before checking its kind, this test would hang instead of
  // failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Serves twice: refused where an output file is wanted, and accepted as the parent of
  // ~/folder/v.mp4.
  std::filesystem::create_directories(d + "/folder");
  std::ofstream(d + "/script.txt") << "1 end\n";
  struct Case {
    std::string line;
    std::string note;  // empty: taken
    std::function<bool(const pc::Settings&)> holds;
  };
  // holds checks the setting in both outcomes: empty after a refusal, the expanded path when
  // taken. "~/new.txt" becomes the temporary directory plus "/new.txt", but "~other/" stays as
  // written. The sound font rows name files that do not exist and still expect no note.
  const Case cases[] = {
      {"record = /dev/zero", "record: /dev/zero is not a regular file", [](auto& s) { return s.recordPath.empty(); }},
      {"record = " + fifo, "is not a regular file", [](auto& s) { return s.recordPath.empty(); }},
      {"record = " + d + "/gone/rec.txt", "No such file or directory", [](auto& s) { return s.recordPath.empty(); }},
      {"video = " + d + "/gone/v.mkv", "No such file or directory", [](auto& s) { return s.videoPath.empty(); }},
      {"video = " + d + "/folder", "is not a regular file", [](auto& s) { return s.videoPath.empty(); }},
      {"trace = " + fifo, "trace: " + fifo + " is not a regular file", [](auto& s) { return s.tracePath.empty(); }},
      {"wav = " + d + "/folder", "wav: " + d + "/folder is not a regular file", [](auto& s) { return s.wavPath.empty(); }},
      {"script = " + fifo, "script: " + fifo + " is not a regular file", [](auto& s) { return s.script.empty(); }},
      {"script = /dev/zero", "is not a regular file", [](auto& s) { return s.script.empty(); }},
      {"script = " + d + "/none.txt", "cannot read", [](auto& s) { return s.script.empty(); }},
      {"replay = " + fifo, "is not a regular file", [](auto& s) { return s.replayPath.empty(); }},
      // Places it can use, ~ as $HOME.
      {"record = " + d + "/new.txt", "", [d](auto& s) { return s.recordPath == d + "/new.txt"; }},
      {"record = ~/new.txt", "", [d](auto& s) { return s.recordPath == d + "/new.txt"; }},
      {"video = ~/folder/v.mp4", "", [d](auto& s) { return s.videoPath == d + "/folder/v.mp4"; }},
      {"script = ~/script.txt", "", [d](auto& s) { return s.script == d + "/script.txt"; }},
      {"soundfont = ~/my.sf2", "", [d](auto& s) { return s.soundfont == d + "/my.sf2"; }},
      {"soundfont = ~other/my.sf2", "", [](auto& s) { return s.soundfont == "~other/my.sf2"; }},
  };
  for (const Case& c : cases) {
    write("scale = 2\n" + c.line + "\n");
    pc::CommandLine line;
    // HOME is needed for ~, while env() still places the settings file under config.
    ASSERT_NO_THROW(line = parse({}, env({{"HOME", d}}))) << c.line;
    EXPECT_EQ(line.settings.scale, 2) << c.line;
    EXPECT_TRUE(c.holds(line.settings)) << c.line;
    if (c.note.empty()) {
      EXPECT_TRUE(line.notes.empty()) << line.notes[0];
      continue;
    }
    ASSERT_EQ(line.notes.size(), 1u) << c.line;
    EXPECT_EQ(line.notes[0].rfind(file() + ", line 2: ", 0), 0u) << line.notes[0];
    EXPECT_NE(line.notes[0].find(c.note), std::string::npos) << line.notes[0];
  }
}

TEST_F(SettingsFileTest, ALargeFileIsRefusedWholeAndAFileOfBadLinesNamesTheFirst) {
  // Whole division: the bound must be a whole number of MiB for this text to state it exactly.
  const std::string bound = std::to_string(pc::kSettingsFileMostBytes / (1024 * 1024)) + " MiB";
  // At the bound: used. One byte over it (sparse, so nothing is written): refused whole.
  std::string atBound = "scale = 3\n";
  while (atBound.size() + 100 <= pc::kSettingsFileMostBytes) atBound += "#" + std::string(98, '-') + "\n";
  // The loop adds rows of 100 bytes (a "#", 98 dashes, a newline) while they fit, so fewer than
  // 100 bytes remain. Newlines fill them, which brings the file to the bound exactly without
  // adding a line that earns a note.
  atBound += std::string(pc::kSettingsFileMostBytes - atBound.size(), '\n');
  write(atBound);
  pc::CommandLine line = parse({}, env());
  EXPECT_EQ(line.settings.scale, 3);
  EXPECT_TRUE(line.notes.empty()) << line.notes[0];
  std::filesystem::resize_file(file(), pc::kSettingsFileMostBytes + 1);
  line = parse({}, env());
  // The text still begins with scale = 3, so the default here shows that no part of a file over
  // the bound is used.
  EXPECT_EQ(line.settings.scale, 0);
  ASSERT_EQ(line.notes.size(), 1u);
  EXPECT_EQ(line.notes[0], file() + " is larger than " + bound + "; it is not used");

  struct Case {
    std::string text;
    std::size_t listed;    // lines named
    std::size_t unlisted;  // told as "and N more"
  };
  auto repeat = [](const std::string& row, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += row;
    return text;
  };
  const std::size_t most = pc::kSettingsFileMostNotes;
  // In the mixed row 20 pairs give 40 bad lines and 20 more follow the good one, 60 in all. Its
  // unlisted count is the literal 30, so it holds only while the limit on notes is 30; the other
  // rows calculate theirs from the limit. The last row must stay last, as the checks after the
  // loop use its result.
  const Case cases[] = {
      {repeat("no equals sign\n", static_cast<int>(most)), most, 0},
      {repeat("no equals sign\n", 16000), most, 16000 - most},
      // The file's own problems and bad values mixed: the first ones by line.
      {repeat("volume = loud\n[s\n", 20) + "scale = 5\n" + repeat("colour = red\n", 20), most, 30},
      {repeat(std::string("x\0y\n", 4), 40), most, 40 - most},
      {"retired-font = /old.sf2\nscale = 5\n", 1, 0},
  };
  for (const Case& c : cases) {
    write(c.text);
    line = parse({}, env());
    // When lines are left out, one closing note is added to the listed ones.
    ASSERT_EQ(line.notes.size(), c.listed + (c.unlisted ? 1 : 0)) << c.text.substr(0, 30);
    int previous = 0;
    for (std::size_t i = 0; i < c.listed; ++i) {
      const std::string prefix = file() + ", line ";
      ASSERT_EQ(line.notes[i].rfind(prefix, 0), 0u) << line.notes[i];
      // stoi stops at the colon after the number. Strictly rising numbers show that notes from
      // different checks are merged in line order and that no line is named twice.
      const int number = std::stoi(line.notes[i].substr(prefix.size()));
      EXPECT_GT(number, previous) << line.notes[i];
      previous = number;
    }
    if (c.unlisted) {
      EXPECT_EQ(line.notes.back(), file() + ": and " + std::to_string(c.unlisted) + " more lines not used");
    }
  }
  EXPECT_EQ(line.settings.scale, 5) << "the good line after the bad ones";
  EXPECT_NE(line.notes[0].find("\"retired-font\" is not a setting"), std::string::npos) << line.notes[0];
}

TEST_F(SettingsFileTest, TheTemplateIsWrittenOnceAndNeverOver) {
  std::string reason;
  ASSERT_TRUE(pc::writeSettingsFileOnce(file(), pc::settingsTemplate(), reason)) << reason;
  EXPECT_EQ(read(file()), pc::settingsTemplate());
  write("scale = 2\n");  // the player's edit
  // An existing file counts as success, not as an error; the unchanged text below shows it was
  // left alone.
  ASSERT_TRUE(pc::writeSettingsFileOnce(file(), pc::settingsTemplate(), reason)) << reason;
  EXPECT_EQ(read(file()), "scale = 2\n");

  // A place it cannot be made: a reason, and nothing written.
  std::ofstream(dir_.path() / "plain") << "x";
  // "plain" is a regular file, so no directory can be made below it. This fails whatever the
  // user's permissions are.
  const std::string blocked = (dir_.path() / "plain/nebula-run/settings.conf").string();
  EXPECT_FALSE(pc::writeSettingsFileOnce(blocked, "x", reason));
  EXPECT_NE(reason.find("plain"), std::string::npos) << reason;
}

TEST_F(SettingsFileTest, TheTemplateHoldsEveryOptionAtItsDefault) {
  const std::string text = pc::settingsTemplate();
  // Every option of the help is in it, commented out; --help itself is not.
  std::istringstream help(pc::helpText("starter"));
  int options = 0;
  for (std::string row; std::getline(help, row);) {
    // Only rows that begin with two spaces and "--" introduce an option; other rows of the help
    // are passed over.
    if (row.rfind("  --", 0) != 0) continue;
    // The name runs from index 4 to the next space: in "  --scale N" the space is at 9, so 5
    // characters are taken. If no space follows, the count is huge and substr takes the rest of
    // the row.
    std::string name = row.substr(4, row.find(' ', 4) - 4);
    if (name == "help") {
      EXPECT_EQ(text.find("\n#help"), std::string::npos);
      continue;
    }
    ++options;
    // The leading newline ties the match to the start of a line, so a mention inside a sentence
    // does not count.
    EXPECT_NE(text.find("\n#" + name + " ="), std::string::npos) << name;
  }
  // Guards the loop itself: if the layout of the help changed and no row matched, the checks above
  // would pass without testing anything.
  EXPECT_GT(options, 10);
  // Commented out it changes nothing; with every # taken away it still gives
  // the defaults and every line is one the PC can use.
  write(text);
  EXPECT_TRUE(parse({}, env()).notes.empty());
  std::string uncommented;
  std::istringstream rows(text);
  for (std::string row; std::getline(rows, row);) {
    // Relies on the template's layout: "#name = value" is a setting and "# words" is prose. Only a
    // "#" directly followed by something other than a space is removed, and a lone "#" stays.
    if (row.size() > 1 && row[0] == '#' && row[1] != ' ') row.erase(0, 1);
    uncommented += row + "\n";
  }
  write(uncommented);
  pc::CommandLine line = parse({}, env());
  EXPECT_TRUE(line.notes.empty()) << line.notes[0];
  // Compared with a default-constructed Settings, so a default changed in the program but not in
  // the template fails here. A new setting needs its own line below.
  const pc::Settings defaults;
  const pc::Settings& s = line.settings;
  EXPECT_EQ(s.speed, defaults.speed);
  EXPECT_EQ(s.turbo, defaults.turbo);
  EXPECT_EQ(s.startTimeOfDay, defaults.startTimeOfDay);
  EXPECT_EQ(s.scale, defaults.scale);
  EXPECT_EQ(s.fullscreen, defaults.fullscreen);
  EXPECT_EQ(s.headless, defaults.headless);
  EXPECT_EQ(s.script, defaults.script);
  EXPECT_EQ(s.screenshotDir, defaults.screenshotDir);
  EXPECT_EQ(s.soundfont, defaults.soundfont);
  EXPECT_EQ(s.volume, defaults.volume);
  EXPECT_EQ(s.audio, defaults.audio);
  // blaster is optional: left unset or set to the default text, it means the same here, so both
  // pass.
  EXPECT_EQ(s.blaster.value_or(pc::kDefaultBlaster), pc::kDefaultBlaster);
}

}  // namespace
