// Recording and replaying: every key has a script name that reads back as
// itself, the commands a recording writes parse, the recorder writes only
// what changed what the programs see, and a recording's header sets the
// run's settings under the command line's.
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/host/input.h"
#include "platform/host/recorder.h"
#include "platform/host/run.h"
#include "platform/host/script.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;
using Kind = pc::ScriptEvent::Kind;

// A file that can't be opened gives an empty string, so a missing recording shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Goes through 127 codes, plain and extended, 254 keys in all. A recording stores keys by name, so
// a name that read back as another key would replay the wrong input.
TEST(RecordingKeys, EveryMakeCodeHasANameThatReadsBackAsItself) {
  for (int extended = 0; extended <= 1; ++extended) {
    for (int code = 1; code <= 127; ++code) {
      pc::KeyCode key{static_cast<std::uint8_t>(code), extended != 0};
      std::string name = pc::keyName(key);
      std::optional<pc::KeyCode> back = pc::keyByName(name);
      // Stops the test here because back is dereferenced below.
      ASSERT_TRUE(back) << name;
      EXPECT_EQ(back->makeCode, code) << name;
      EXPECT_EQ(back->extended, extended != 0) << name;
    }
  }
  // Samples of the names themselves. Keys without a name of their own get their code in hex: 26 is
  // 1A, and the extended 91 is E0 and 5B.
  EXPECT_EQ(pc::keyName({16, false}), "Q");
  EXPECT_EQ(pc::keyName({29, true}), "RightCtrl");
  EXPECT_EQ(pc::keyName({26, false}), "Scan1A");
  EXPECT_EQ(pc::keyName({91, true}), "ScanE05B");
}

TEST(RecordingScript, TheCommandsARecordingWritesParse) {
  // The last argument is the script's name, which error messages put before the line number.
  auto events = pc::parseScript(
      "1 press Q a\n"
      "1.5 release all\n"
      "2 press scane05b\n"
      "3 close\n"
      "4 press Pause\n",
      "r");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, Kind::Key);
  EXPECT_EQ(events[0].makeCode, 16);
  EXPECT_EQ(events[0].character, 'a');
  EXPECT_EQ(events[1].kind, Kind::ReleaseAll);
  // The script had "scane05b" in small letters, so key names are read without regard to case.
  EXPECT_EQ(events[2].makeCode, 0x5B);
  EXPECT_TRUE(events[2].extended);
  EXPECT_EQ(events[3].kind, Kind::Close);
  // Pause is told by a flag of its own, not by a make code.
  EXPECT_TRUE(events[4].pause);
}

TEST(RecordingScript, BadLinesAreErrorsNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Scan00 and Scan80 are well-formed hex but lie outside the make codes 1 to 127. The other rows
  // have a word too many, a character that is too long, or hex that can't be read.
  const Case cases[] = {
      {"1 close now\n", "r:1: usage: <time> close"},
      {"1 press Q ab\n", "r:1: usage: <time> press KEY [CHARACTER]"},
      {"1 press Pause x\n", "r:1: usage: <time> press KEY [CHARACTER]"},
      {"1 release Q a\n", "r:1: usage: <time> release KEY"},
      {"1 tap Scan00\n", "r:1: unknown key \"Scan00\""},
      {"1 tap Scan80\n", "r:1: unknown key \"Scan80\""},
      {"1 tap ScanZZ\n", "r:1: unknown key \"ScanZZ\""},
      {"1 tap ScanE1 \n", "r:1: unknown key \"ScanE1\""},
  };
  for (const Case& c : cases) {
    try {
      pc::parseScript(c.text, "r");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const pc::ScriptError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

class RecorderTest : public TempDirTest {};

// The recorder's lines for input given at power on (refresh 0, time 0).
TEST_F(RecorderTest, WritesWhatReachedThePcAndNothingThatChangedNothing) {
  pc::Settings s = runtime_test::testSettings();
  s.recordPath = "rec.txt";
  {
    // The block ends the Recording's life before the file is read and before the check that no
    // recording is active.
    pc::Recording recording(s);
    recording.start("a test");
    // The character is written when it differs from what the US layout gives for the key, so this
    // line becomes "press Q a" while the A key giving "a" becomes plain "press A".
    pc::hostKey(16, false, true, 'a');   // Q giving "a": another layout
    pc::hostKey(16, false, false);
    pc::hostKey(30, false, true, 'a');   // A giving "a", as the US layout does
    pc::hostKey(42, false, true);
    pc::hostKey(30, false, true, 'A');   // Shift+A giving "A": the same
    pc::hostKey(42, false, false);
    pc::hostPointerPosition(0, 0);       // where the pointer is at power on
    pc::hostPointerPosition(9, 9);       // within one refresh: only the last move counts
    // This move replaces 9,9, which is never written. The position waits until something else has
    // to be recorded: the button press below brings out "mouse 5 6" first, so a replay presses at
    // the right place.
    pc::hostPointerPosition(5, 6);
    pc::hostPointerPosition(5, 6);
    pc::hostPointerButton(0, false);     // up already
    pc::hostPointerButton(0, true);
    pc::hostPointerButton(0, true);
    pc::hostPauseKey();
    pc::hostReleaseAllKeys();
    recording.finish();
  }
  std::istringstream in(readFile("rec.txt"));
  std::vector<std::string> events;
  std::map<std::string, std::string> header;
  for (std::string line; std::getline(in, line);) {
    // Takes the name between the marker and the next space. In "#! speed 1" that space is at 8, so
    // 8 - 3 = 5 characters from position 3 give "speed".
    if (line.compare(0, 3, "#! ") == 0) header[line.substr(3, line.find(' ', 3) - 3)] = line;
    else if (line[0] != '#') events.push_back(line);
  }
  // The whole list is compared, so an extra line for the repeated button press or the unchanged
  // pointer would fail as surely as a missing one.
  const std::vector<std::string> expected = {
      "0 press Q a", "0 release Q", "0 press A", "0 press LeftShift", "0 press A", "0 release LeftShift",
      "0 mouse 5 6", "0 button left down", "0 press Pause", "0 release all", "0 end"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(header["start-time"], "#! start-time 12:00:00.00");
  EXPECT_EQ(header["locks"], "#! locks none");
  EXPECT_EQ(header["speed"], "#! speed 1");
  EXPECT_EQ(header.count("no-audio"), 1u);  // nothing opened an output here
  for (const auto& [name, line] : header) {
    bool replayed = false;
    // A header name must be the replay key of some setting, or the recorder would write a header
    // that a replay can't use. Settings that are not replayed have a null key, which is tested
    // before the comparison.
    for (const pc::SettingRow& row : pc::settingRows()) replayed = replayed || (row.replayKey && name == row.replayKey);
    EXPECT_TRUE(replayed) << line;
  }
  EXPECT_FALSE(pc::recording());
}

// Moves over refreshes: one line for each refresh the position changed in,
// none for a move that came back within its refresh.
TEST_F(RecorderTest, WritesThePointerOncePerRefreshItMovedIn) {
  pc::Settings s = runtime_test::testSettings();
  s.recordPath = "rec.txt";
  {
    pc::Recording recording(s);
    recording.start("a test");
    // Waits until the machine's refresh count reaches k, so that the moves after it fall in a
    // known refresh.
    auto atRefresh = [](std::uint64_t k) {
      while (pc::refreshCount() < k) pc::waitRefresh();
    };
    atRefresh(1);
    pc::hostPointerPosition(3, 4);
    pc::hostPointerPosition(7, 8);
    atRefresh(2);
    pc::hostPointerPosition(1, 1);
    pc::hostPointerPosition(7, 8);  // back: nothing the programs would see
    atRefresh(3);
    pc::hostPointerPosition(2, 2);
    // The key press forces out the waiting 2,2, because the program could see the pointer there
    // when the key arrives. The move after it gets a line of its own, so this one refresh gives
    // two mouse lines.
    pc::hostKey(1, false, true);
    pc::hostPointerPosition(0, 0);
    recording.finish();
  }
  std::istringstream in(readFile("rec.txt"));
  std::vector<std::string> events;
  for (std::string line; std::getline(in, line);) {
    // Cuts off the time before the first space; what is compared here is the commands and their
    // order.
    if (line[0] != '#') events.push_back(line.substr(line.find(' ') + 1));
  }
  const std::vector<std::string> expected = {"mouse 7 8", "mouse 2 2", "press Esc", "mouse 0 0", "end"};
  EXPECT_EQ(events, expected);
}

TEST_F(RecorderTest, RefusesToWriteOverTheScriptItPlays) {
  writeText("play.txt", "1 end\n");
  pc::Settings s = runtime_test::testSettings();
  s.script = "play.txt";
  // Another spelling of the script's path. Comparing the two strings would miss that they are the
  // same file.
  s.recordPath = "./play.txt";
  EXPECT_THROW(pc::Recording{s}, pc::HostError);
  // The refusal must come before the file is opened for writing, since opening it would already
  // have emptied it.
  EXPECT_EQ(readFile("play.txt"), "1 end\n");
  s.recordPath = "no/such/dir/rec.txt";
  EXPECT_THROW(pc::Recording{s}, pc::HostError);
}

TEST_F(RecorderTest, AStartTimeFromTheWallClockIsOneTheHeaderCanGive) {
  pc::Settings s = runtime_test::testSettings();
  // With no start time given, the run would take the wall clock.
  s.startTimeOfDay.reset();
  s.recordPath = "rec.txt";
  pc::Settings recorded = pc::recordingSettings(s);
  ASSERT_TRUE(recorded.startTimeOfDay);
  double hundredths = *recorded.startTimeOfDay * 100.0;
  // The header writes times in hundredths, as in 12:00:00.00. A finer start time would be rounded
  // there, and the replay would start at a slightly different moment than the run did. The
  // tolerance is for floating-point error in the multiplication.
  EXPECT_NEAR(hundredths, std::round(hundredths), 1e-6);
  s.recordPath.clear();
  EXPECT_FALSE(pc::recordingSettings(s).startTimeOfDay);  // no recording: the wall clock as it comes
}

// Has the same shape as the helper in the command line tests; the unnamed namespace lets both
// exist in one program. The environment comes from the map, with null for a name that is not in
// it.
pc::CommandLine parse(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
  return pc::parseCommandLine(args, [env](const char* name) -> const char* {
    auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

TEST_F(RecorderTest, AReplaysHeaderSetsTheRunUnderTheCommandLine) {
  writeText("rec.txt",
            "# a comment\n"
            "#! start-time 07:30:00.25\n"
            "#! speed 1.25\n"
            "#! blaster\n"
            "#! locks num,caps\n"
            "#! no-audio 1\n"
            "0.5 press Esc\n");
  // Three layers meet here: the variable says 3, the header 1.25, and no option gives a speed. The
  // header wins over the variable, so a replay does not depend on the environment it is started
  // in.
  pc::Settings s = parse({"--replay", "rec.txt"}, {{"PC_SPEED", "3"}}).settings;
  EXPECT_EQ(s.script, "rec.txt");
  EXPECT_EQ(s.startTimeOfDay, 7 * 3600.0 + 30 * 60 + 0.25);
  EXPECT_EQ(s.speed, 1.25);  // over the variable
  EXPECT_EQ(s.blaster, "");  // the run had no BLASTER
  // Locks are kept as bits: num and caps together give 3, and none gives 0.
  EXPECT_EQ(s.locks, 3);
  EXPECT_FALSE(s.audio);
  // One option stands before --replay and one after it, and both must beat the header. Reading the
  // header at the point where --replay appears would lose the earlier speed.
  s = parse({"--speed", "2", "--replay", "rec.txt", "--locks", "none"}).settings;
  EXPECT_EQ(s.speed, 2.0);  // the options win, before or after
  EXPECT_EQ(s.locks, 0);

  // An older PC's recording: a setting this PC no longer has is a note.
  writeText("old.txt", "#! speed 1.5\n#! retired-font /old.sf2\n0.5 press Esc\n");
  // An unknown name becomes a note and the rest of the header still applies. A name that is a
  // setting but has no place in a recording, like scale, is an error instead.
  pc::CommandLine old = parse({"--replay", "old.txt"});
  EXPECT_EQ(old.settings.speed, 1.5);
  ASSERT_EQ(old.notes.size(), 1u);
  EXPECT_EQ(old.notes[0], "old.txt:2: \"retired-font\" is not a setting; the line is not used");
}

TEST_F(RecorderTest, BadReplaysAndVideoOptionsAreRefused) {
  writeText("bad.txt", "#! speed 1\n#! scale 3\n");
  writeText("odd.txt", "#! speed fast\n");
  // If the fifo could not be made, its row would meet a missing file and test something else, so
  // the test stops here.
  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);  // would block for ever if opened
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Errors in a header name the file and line, while errors in an option name the option. The row
  // with ".mkv" has the right ending but no name before it, which is not enough.
  const Case cases[] = {
      {{"--replay", "missing.txt"}, "--replay: cannot read missing.txt"},
      {{"--replay", "bad.txt"}, "bad.txt:2: \"scale\" is not a setting a recording gives"},
      {{"--replay", "odd.txt"}, "odd.txt:1: speed: \"fast\" is not a number"},
      {{"--replay", "fifo.txt"}, "--replay: fifo.txt is not a regular file"},
      {{"--replay", "."}, "--replay: . is not a regular file"},
      {{"--locks", "scroll"}, "--locks: \"scroll\" is not none, num, caps or num,caps"},
      {{"--video", "run.avi"}, "--video: \"run.avi\" does not end in .mp4 or .mkv"},
      {{"--video", ".mkv"}, "does not end in .mp4 or .mkv"},
      {{"--video-scale", "9"}, "--video-scale: \"9\" is not a whole number from 1 to 8"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.args);
      // Both words can be printed because all rows here have two.
      ADD_FAILURE() << "accepted: " << c.args[0] << " " << c.args[1];
    } catch (const pc::SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // The ending is matched without regard to case, but the path is kept as typed.
  EXPECT_EQ(parse({"--video", "Run.MKV"}).settings.videoPath, "Run.MKV");
  EXPECT_EQ(parse({"--video-scale", "2"}).settings.videoScale, 2);
}

}  // namespace
