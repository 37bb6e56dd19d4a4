// The PC's command line and environment: good values, odd values, and which
// wins.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/host/command_line.h"
#include "platform/settings.h"
#include "tests/support/runtime_fixture.h"

namespace {

// The map stands in for the process environment, so variables set on the developer's machine can't
// change a result. The lambda holds its own copy of the map, and the pointers it returns point
// into that copy, so they last as long as the lambda does. The words in args begin with the first
// option; there is no program name before them.
pc::CommandLine parse(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
  return pc::parseCommandLine(args, [env](const char* name) -> const char* {
    auto found = env.find(name);
    // Null means the variable is not set, while a variable set to nothing gives a pointer to an
    // empty string. PC_BLASTER depends on that difference.
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

TEST(SettingsParse, GoodValuesSetTheirSetting) {
  struct Case {
    std::vector<std::string> args;
    // A check in place of an expected value lets one table cover settings of different types. The
    // lambdas compare with ==, so a time such as 23:59:59.5 has to come out as exactly 86399.5
    // seconds.
    std::function<bool(const pc::Settings&)> holds;
    const char* what;
  };
  // A row starts from the defaults with an empty environment, so no row depends on another. Volume
  // is given in percent and kept as a fraction: 40 must become the float 0.4f. A dead zone of 0 is
  // a legal value, not a sign for "not given".
  const Case cases[] = {
      {{"--speed", "2.5"}, [](auto& s) { return s.speed == 2.5; }, "speed"},
      {{"--speed=0.5"}, [](auto& s) { return s.speed == 0.5; }, "speed with ="},
      {{"--turbo"}, [](auto& s) { return s.turbo; }, "turbo"},
      {{"--start-time", "09:05"}, [](auto& s) { return s.startTimeOfDay == 9 * 3600.0 + 300; }, "HH:MM"},
      {{"--start-time", "23:59:59.5"}, [](auto& s) { return s.startTimeOfDay == 86399.5; }, "hundredths"},
      {{"--start-time", "7:00:01.25"}, [](auto& s) { return s.startTimeOfDay == 7 * 3600.0 + 1.25; }, "one-digit hour"},
      {{"--scale", "3"}, [](auto& s) { return s.scale == 3; }, "scale"},
      {{"--fullscreen", "--headless"}, [](auto& s) { return s.fullscreen && s.headless; }, "flags"},
      {{"--renderer", "software"}, [](auto& s) { return s.renderer == "software"; }, "renderer software"},
      {{"--renderer=gpu"}, [](auto& s) { return s.renderer == "gpu"; }, "renderer gpu"},
      {{"--script", "a.txt", "--wav", "o.wav", "--trace", "t.jsonl"},
       [](auto& s) { return s.script == "a.txt" && s.wavPath == "o.wav" && s.tracePath == "t.jsonl"; }, "paths"},
      {{"--screenshot-dir", "shots"}, [](auto& s) { return s.screenshotDir == "shots"; }, "screenshots"},
      {{"--soundfont", "a.sf2"}, [](auto& s) { return s.soundfont == "a.sf2"; }, "soundfont"},
      {{"--volume", "40"}, [](auto& s) { return s.volume == 0.4f; }, "volume"},
      {{"--no-audio"}, [](auto& s) { return !s.audio; }, "no audio"},
      {{"--blaster", "A240 I7 D3 T4"}, [](auto& s) { return s.blaster == "A240 I7 D3 T4"; }, "blaster"},
      {{"--blaster", ""}, [](auto& s) { return s.blaster == ""; }, "blaster not set"},
      {{"--gamepad-speed", "400", "--gamepad-dead-zone", "0"},
       [](auto& s) { return s.gamepadSpeed == 400 && s.gamepadDeadZone == 0; }, "gamepad"},
      {{}, [](auto& s) { return s.speed == 1.0 && !s.turbo && !s.startTimeOfDay && !s.blaster && s.audio && s.renderer == "auto"; }, "defaults"},
      {{}, [](auto& s) { return s.gamepadSpeed == 160 && s.gamepadDeadZone == 20; }, "gamepad defaults"},
  };
  for (const Case& c : cases) {
    pc::CommandLine line = parse(c.args);
    // The text from the row names the failure because the two defaults rows have no first argument
    // to print.
    EXPECT_TRUE(c.holds(line.settings)) << c.what;
  }
}

// A bad value must stop the parse with a SettingsError that names the option and quotes the value,
// instead of falling back to a default or to the nearest legal number.
TEST(SettingsParse, OddValuesAreClearErrors) {
  struct Case {
    std::vector<std::string> args;
    // A part of the message is enough. Short entries pin down the option and the quoted value;
    // longer ones also fix the explanation the user reads.
    const char* message;
  };
  // Several rows sit just past a limit: volume 101, dead zone 91, minute 60. Others are numbers in
  // form but not in use, such as nan and 1e999, which is too large for a double. Seconds take two
  // decimals at most, so 12:00:00.123 is refused.
  const Case cases[] = {
      {{"--speed", "abc"}, "--speed: \"abc\" is not a number"},
      {{"--speed", "0"}, "--speed: \"0\""},
      {{"--speed", "nan"}, "--speed: \"nan\""},
      {{"--speed", "1e999"}, "--speed: \"1e999\""},
      {{"--scale", "-2"}, "--scale: \"-2\" is not a whole number from 0 to 16"},
      {{"--scale", "2.5"}, "--scale: \"2.5\""},
      {{"--start-time", "25:00"}, "--start-time: \"25:00\" is not a time of day"},
      {{"--start-time", "12:60"}, "\"12:60\""},
      {{"--start-time", "12:00:00.123"}, "\"12:00:00.123\""},
      {{"--start-time", "noon"}, "\"noon\""},
      {{"--volume", "101"}, "--volume: \"101\""},
      {{"--renderer", "opengl"}, "--renderer: \"opengl\" is not auto, gpu or software"},
      {{"--speed"}, "--speed needs a value"},
      {{"--turbo=1"}, "--turbo takes no value"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x (see --help)"},
      {{"-hv"}, "unknown option -hv"},
      {{"--turbo", "-help"}, "unknown option -help"},
      {{"--gamepad-speed", "5"}, "--gamepad-speed: \"5\" is not a whole number from 10 to 2000"},
      {{"--gamepad-dead-zone", "91"}, "--gamepad-dead-zone: \"91\""},
  };
  for (const Case& c : cases) {
    try {
      parse(c.args);
      // Reached when parse did not throw. The loop goes on to the next row, and args[0] exists
      // because no row here is empty.
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const pc::SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(SettingsParse, EnvironmentFirstThenOptionsOverIt) {
  // Two variables are empty and are read differently: for PC_BLASTER the empty text is the value,
  // while PC_SCALE counts as not given and leaves the default of 0.
  pc::CommandLine line = parse({"--speed", "3"}, {{"PC_SPEED", "2"}, {"PC_TURBO", "1"}, {"PC_BLASTER", ""},
                                                  {"PC_START_TIME", "08:00"}, {"PC_SCALE", ""}});
  // Both sources give a speed, 2 and 3, and the option wins. Turbo comes from the variable alone
  // and has to survive the options being read.
  EXPECT_EQ(line.settings.speed, 3.0);
  EXPECT_TRUE(line.settings.turbo);
  EXPECT_EQ(line.settings.blaster, "");  // set, and empty: no BLASTER
  EXPECT_EQ(line.settings.startTimeOfDay, 8 * 3600.0);
  EXPECT_EQ(line.settings.scale, 0);  // an empty variable is no value
  // A bad variable is an error even when the command line is empty.
  EXPECT_THROW(parse({}, {{"PC_VOLUME", "loud"}}), pc::SettingsError);
  EXPECT_THROW(parse({}, {{"PC_TURBO", "maybe"}}), pc::SettingsError);
}

TEST(SettingsParse, WordsAfterTheFirstNonOptionBelongToTheProgram) {
  // "--speed x" would be an error if it were read as an option, since x is not a number. That it
  // ends up in words shows that parsing stopped at sbmidi.
  pc::CommandLine line = parse({"--turbo", "sbmidi", "/u", "--speed", "x"});
  EXPECT_TRUE(line.settings.turbo);
  EXPECT_EQ(line.words, (std::vector<std::string>{"sbmidi", "/u", "--speed", "x"}));
  EXPECT_TRUE(parse({"--help"}).help);
  // This option takes the two words after it, first the id and then the path.
  line = parse({"--stamp-program", "menu", "out/menu.jod"});
  EXPECT_EQ(line.stampId, "menu");
  EXPECT_EQ(line.stampPath, "out/menu.jod");
  EXPECT_NE(pc::helpText("starter").find("--blaster TEXT"), std::string::npos);
}

// Every word before the program's that starts with "-" is the PC's; "--"
// ends them, "-" alone is a word.
TEST(SettingsParse, ShortOptionsAndTheEndOfTheOptions) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
    std::vector<std::string> words;
  };
  // The same -h asks for help before the first program word and is passed on after it. The "--"
  // that ends the options is dropped from words, while a lone "-" is kept.
  const Case cases[] = {
      {{"-h"}, true, false, {}},
      {{"--help"}, true, false, {}},
      {{"-v"}, false, true, {}},
      {{"--version"}, false, true, {}},
      {{"--turbo", "-h", "menu"}, true, false, {"menu"}},
      {{"menu", "-h", "-v"}, false, false, {"menu", "-h", "-v"}},
      {{"--", "-h"}, false, false, {"-h"}},
      {{"-"}, false, false, {"-"}},
      {{"/u"}, false, false, {"/u"}},
  };
  for (const Case& c : cases) {
    pc::CommandLine line = parse(c.args);
    EXPECT_EQ(line.help, c.help) << c.args[0];
    EXPECT_EQ(line.version, c.version) << c.args[0];
    EXPECT_EQ(line.words, c.words) << c.args[0];
  }
}

TEST(SettingsParse, PowerOnPutsTheBlasterValueInTheDosEnvironment) {
  struct Case {
    // No value means the user said nothing, and the default applies. An empty string is a choice
    // of its own and must not be replaced by the default.
    std::optional<std::string> blaster;
    std::string expected;
  };
  // The empty row comes after "A240 I7" with no power off between them, so a value left over from
  // the earlier power on would show up here.
  const Case cases[] = {{std::nullopt, pc::kDefaultBlaster}, {"A240 I7", "A240 I7"}, {"", ""}};
  for (const Case& c : cases) {
    pc::Settings s = runtime_test::testSettings();
    s.blaster = c.blaster;
    pc::powerOn(s);
    EXPECT_EQ(pc::environmentValue("BLASTER"), c.expected);
  }
}

}  // namespace
