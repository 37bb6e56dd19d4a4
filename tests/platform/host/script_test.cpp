// The headless host's input script: parsing, timing in virtual time,
// captures, `end`, and reproducible runs.
#include <sys/stat.h>
#include <filesystem>
#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host/headless.h"
#include "platform/host/run.h"
#include "platform/host/script.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;
using Kind = pc::ScriptEvent::Kind;

// Programs run by the host are plain functions without arguments or results, so they report to the
// tests through this shared list. HeadlessRunTest empties it before each test.
std::vector<std::string> journal;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// On failure the result has width and height 0, so the size checks in the tests also catch a
// capture that is missing or unreadable.
Png readPng(const std::string& path) {
  Png out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Asks for three bytes per pixel whatever the file stores. It must come after the header is
  // read, which fills in the file's own format, and before PNG_IMAGE_SIZE, which works out the
  // buffer size from it.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

TEST(ScriptParse, CommandsBecomeTimedEventsInOrder) {
  auto events = pc::parseScript(
      "# a comment\n"
      "\n"
      "0.5 tap F1\n"
      "+0.5 press RightCtrl\n"
      "1.0 mouse 319 0\n"
      "+0 button right down\n"
      "2 type Hi\n"
      "3 capture shot.png\n"
      "3 release up\n"
      "4 end\n",
      "t");
  struct Expect {
    Kind kind;
    pc::Nanos time;
    int makeCode;
    bool extended;
    bool pressed;
  };
  // A tap is a press and a release 50 ms later. "+0.5" counts from the previous line's time, 0.5,
  // and not from that release at 0.55, so it gives 1.0. "type Hi" holds LeftShift (42) around H
  // (35), both let go at 2.05, then presses i (23) at 2.1 and releases it at 2.15.
  const Expect expected[] = {
      {Kind::Key, 500'000'000, 59, false, true},    {Kind::Key, 550'000'000, 59, false, false},
      {Kind::Key, 1'000'000'000, 29, true, true},   {Kind::Mouse, 1'000'000'000, 0, false, false},
      {Kind::Button, 1'000'000'000, 0, false, false}, {Kind::Key, 2'000'000'000, 42, false, true},
      {Kind::Key, 2'000'000'000, 35, false, true},  {Kind::Key, 2'050'000'000, 35, false, false},
      {Kind::Key, 2'050'000'000, 42, false, false}, {Kind::Key, 2'100'000'000, 23, false, true},
      {Kind::Key, 2'150'000'000, 23, false, false}, {Kind::Capture, 3'000'000'000, 0, false, false},
      {Kind::Key, 3'000'000'000, 72, true, false},  {Kind::End, 4'000'000'000, 0, false, false},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].time, expected[i].time);
    // The key fields of the other rows are mere filler. The Button row says false for pressed
    // although the event's down is true; that is checked by itself below.
    if (events[i].kind == Kind::Key) {
      EXPECT_EQ(events[i].makeCode, expected[i].makeCode);
      EXPECT_EQ(events[i].extended, expected[i].extended);
      EXPECT_EQ(events[i].pressed, expected[i].pressed);
    }
  }
  EXPECT_EQ(events[3].x, 319);
  EXPECT_EQ(events[4].button, 1);
  EXPECT_TRUE(events[4].down);
  EXPECT_EQ(events[11].file, "shot.png");
}

// Events are made as the run reaches them, yet come out as if every line
// had been spread out first: by time, and at equal times by line.
TEST(ScriptParse, LinesThatOverlapInTimeInterleave) {
  // "type Ab" lasts until 150 ms, past the start of both later lines. At 50 ms its two releases
  // come before C's press, and at 100 ms b's press comes before C's release and then the end,
  // following line order. The release of b at 150 ms is still handed out after the end event.
  pc::ScriptReader reader("0 type Ab\n0.05 tap C\n0.1 end\n", "s");
  std::vector<std::string> seen;
  while (auto event = reader.next()) {
    char text[64];
    // Writes an event as milliseconds, + or - for press or release, and the make code; "50 -30" is
    // A released at 50 ms.
    std::snprintf(text, sizeof text, "%lld %s%d", static_cast<long long>(event->time / 1'000'000),
                  event->kind == pc::ScriptEvent::Kind::End ? "end" : (event->pressed ? "+" : "-"),
                  event->kind == pc::ScriptEvent::Kind::End ? 0 : event->makeCode);
    seen.push_back(text);
  }
  // LeftShift 42 for the capital A 30, then b 48; C 46.
  const std::vector<std::string> expected = {"0 +42",  "0 +30",   "50 -30",   "50 -42", "50 +46",
                                             "100 +48", "100 -46", "100 end0", "150 -48"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(reader.hasEnd());
}

TEST(ScriptParse, TimesAreDecimalSecondsExactToTheNanosecond) {
  // A tenth decimal is rounded: 1.5 ns becomes 2. A billion seconds is the latest time the parser
  // takes, as the bad-line cases show with 1000000000.5.
  const std::pair<const char*, pc::Nanos> cases[] = {
      {"12", 12'000'000'000},       {"12.5", 12'500'000'000},        {".5", 500'000'000},
      {"7.", 7'000'000'000},        {"12.814285715", 12'814'285'715}, {"0.0000000015", 2},
      {"2000000", 2'000'000'000'000'000}, {"1000000000", 1'000'000'000'000'000'000}};
  for (const auto& [word, time] : cases) {
    const auto events = pc::parseScript(std::string(word) + " end\n", "s");
    ASSERT_EQ(events.size(), 1u) << word;
    EXPECT_EQ(events[0].time, time) << word;
  }
}

TEST(ScriptParse, LinesAreBounded) {
  // "0 type " is 7 characters, so the line is exactly as long as the bound allows, with the
  // newline not counted.
  const std::string longest = "0 type " + std::string(pc::kMaxScriptLineBytes - 7, 'a') + "\n";
  EXPECT_NO_THROW(pc::ScriptReader(longest, "s"));
  try {
    // The long line is a comment and still refused, so the bound applies before a line's meaning
    // is looked at. It is found by the constructor, without a call to next().
    pc::ScriptReader("1 end\n# " + std::string(pc::kMaxScriptLineBytes, 'x') + "\n", "s");
    ADD_FAILURE() << "accepted a line past the bound";
  } catch (const pc::ScriptError& error) {
    EXPECT_NE(std::string(error.what()).find("s:2: the line is longer than 65536 bytes"), std::string::npos)
        << error.what();
  }
}

TEST(ScriptParse, BadLinesAreErrorsNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Signs, hexadecimal, exponents and "inf" are forms that the C library's number parsing accepts,
  // so times need a stricter reading than strtod gives. A time may equal the one before it, as
  // other tests rely on, but may not go back.
  const Case cases[] = {
      {"1 tap F1\nsoon tap F1\n", "s:2: \"soon\" is not a time"},
      {"2 tap F1\n1 tap F2\n", "s:2: time 1 is before the previous line's time"},
      {"1 tap Hyper\n", "s:1: unknown key \"Hyper\""},
      {"1 jump\n", "s:1: unknown command \"jump\""},
      {"1 mouse 320 0\n", "s:1: X \"320\" is not a whole number from 0 to 319"},
      {"1 mouse 5\n", "s:1: usage: <time> mouse X Y"},
      {"1 button middle down\n", "s:1: button: \"middle\" is not left or right"},
      {"1 type a~b\n", "s:1: type: no key types \"~\""},
      {"1\n", "s:1: a line is <time> <command>"},
      {"-1 end\n", "s:1: \"-1\" is not a time"},
      {"0x10 end\n", "s:1: \"0x10\" is not a time"},
      {"1e3 end\n", "s:1: \"1e3\" is not a time"},
      {"inf end\n", "s:1: \"inf\" is not a time"},
      {"1.2.3 end\n", "s:1: \"1.2.3\" is not a time"},
      {"1000000000.5 end\n", "s:1: time 1000000000.5 goes past 1000000000 seconds"},
      {"1 end now\n", "s:1: usage: <time> end"},
  };
  // Relative times that add up past the latest time: the line that does it.
  std::string far;
  for (int i = 0; i < 9000; ++i) far += "+1000000 tap F1\n";
  try {
    pc::parseScript(far, "s");
    ADD_FAILURE() << "accepted times past the latest";
  } catch (const pc::ScriptError& error) {
    EXPECT_NE(std::string(error.what()).find("s:1001: time +1000000 goes past 1000000000 seconds"), std::string::npos)
        << error.what();
  }
  for (const Case& c : cases) {
    try {
      pc::parseScript(c.text, "s");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const pc::ScriptError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(ScriptParse, EveryDocumentedKeyNameIsKnown) {
  const char* names[] = {"Esc", "F1", "F12", "A", "z", "0", "9", "Enter", "Space", "Backspace", "Tab",
                         "LeftShift", "RightShift", "Ctrl", "RightCtrl", "Alt", "RightAlt", "NumLock",
                         "CapsLock", "ScrollLock", "Break", "Up", "Down", "Left", "Right", "Insert",
                         "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "Equals", "Comma",
                         "Period", "Slash", "Semicolon", "Quote"};
  for (const char* name : names) EXPECT_TRUE(pc::keyByName(name)) << name;
  // Break and ScrollLock share make code 70, and the extended flag is all that tells them apart.
  EXPECT_EQ(pc::keyByName("Break")->makeCode, 70);
  EXPECT_TRUE(pc::keyByName("Break")->extended);
  EXPECT_FALSE(pc::keyByName("ScrollLock")->extended);
  EXPECT_NO_THROW(pc::parseScript("1 tap Pause\n", "s"));
}

class HeadlessRunTest : public TempDirTest {
 protected:
  // The base class's SetUp is called explicitly, since an override replaces it. The journal
  // outlives each test object, so old entries would otherwise be counted again.
  void SetUp() override {
    TempDirTest::SetUp();
    journal.clear();
  }
  // Hands the script over as text, so no script file is needed, and returns the host's exit
  // status. A bad script leaves through a HostError instead.
  int run(const std::string& program, const std::string& script) {
    pc::Settings s = runtime_test::testSettings();
    s.scriptText = script;
    return pc::runHeadless(s, program);
  }
};

// Waits for keys and notes when each arrives and where the pointer is.
void keyLogger() {
  // The loop has no way out of its own; the script's end command is what stops the program.
  for (;;) {
    std::string key = pc::readKey();
    // An empty string means no key was waiting. The program then waits for the next refresh and
    // asks again, so a key is noted with the refresh at which it was seen.
    if (!key.empty()) {
      std::int16_t x = 0, y = 0, left = 0, right = 0;
      pc::readPointerPosition(x, y);
      pc::readPointerButtons(left, right);
      journal.push_back(key + " " + std::to_string(pc::virtualNow() / 1'000'000) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(left));
    }
    pc::waitRefresh();
  }
}

TEST_F(HeadlessRunTest, EventsArriveAtTheirVirtualTimeAndEndStopsThePc) {
  pc::registerProgram("logger", keyLogger);
  // The move, the button and the tap of Q all fall on 1.5 s, and the first journal entry shows all
  // three in place at once. A button that is down reads as -1. Key releases give no entry, hence
  // two entries for two taps.
  EXPECT_EQ(run("logger", "1.5 mouse 100 50\n+0 button left down\n1.5 tap Q\n3 tap W\n10 end\n"), 0);
  // Each event is taken at the first refresh at or after its time.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0], "q 1500 100,50 -1");
  EXPECT_EQ(journal[1], "w 3000 100,50 -1");
  EXPECT_GE(pc::virtualNow(), 10 * pc::kSecond);
  // The end is taken at the first refresh at or after 10 s, so the clock may run over by up to one
  // refresh of a 70 Hz screen. The + 1 makes up for the integer division rounding down.
  EXPECT_LT(pc::virtualNow(), 10 * pc::kSecond + pc::kSecond / 70 + 1);
}

// Mode 13 with one white pixel, a line of text, random dots seeded from the
// clock; then waits for ever.
void painter() {
  pc::setScreenMode(13);
  pc::setPixel(0, 0, 15);
  pc::setTextCursor(2, 1);
  pc::printText("Hi", true);
  // The seed comes from the PC's clock, so the dots repeat between runs only if that clock does.
  // TwoRunsOfOneScriptGiveTheSameCaptures depends on this.
  pc::reseedRandom(pc::clockSeconds());
  for (int i = 0; i < 200; ++i) {
    // The colours run from 1 to 15 and leave out 0.
    pc::setPixel(static_cast<int>(pc::randomUnit() * 320), static_cast<int>(pc::randomUnit() * 200), 1 + i % 15);
  }
  for (;;) pc::waitRefresh();
}

TEST_F(HeadlessRunTest, CapturesShowTheScreenThroughThePalette) {
  pc::registerProgram("painter", painter);
  EXPECT_EQ(run("painter", "1 capture a.png\n1 capture b.png\n2 end\n"), 0);
  Png a = readPng("a.png");
  ASSERT_EQ(a.width, 320);
  ASSERT_EQ(a.height, 200);
  // Palette levels go up to 63 and PNG samples up to 255, so the capture has to scale them: 63
  // becomes 255.
  EXPECT_EQ(a.rgb[0], 255);  // colour 15 is (63, 63, 63): white
  EXPECT_EQ(a.rgb[1], 255);
  // Both captures have the same time and the painter only waits by then, so the files must match
  // byte for byte.
  EXPECT_EQ(readFile("a.png"), readFile("b.png"));
}

TEST_F(HeadlessRunTest, TextModeCapturesRenderTheCells) {
  pc::registerProgram("farewell", [] {
    pc::setScreenMode(0);
    pc::printText("Bye", true);
    for (;;) pc::waitRefresh();
  });
  EXPECT_EQ(run("farewell", "1 capture t.png\n2 end\n"), 0);
  Png t = readPng("t.png");
  ASSERT_EQ(t.width, 640);
  ASSERT_EQ(t.height, 200);
  // "Bye" fills three cells of 8 by 8 pixels from the top left corner, so lit pixels belong in x
  // below 24 and y below 8. A lit pixel elsewhere means a misplaced or stray character.
  int lit = 0, litOutside = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Looks at the red sample alone, the first of the pixel's three bytes.
      bool on = t.rgb[static_cast<std::size_t>((y * 640 + x) * 3)] != 0;
      (y < 8 && x < 24 ? lit : litOutside) += on;
    }
  }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(litOutside, 0);
}

TEST_F(HeadlessRunTest, TwoRunsOfOneScriptGiveTheSameCaptures) {
  pc::registerProgram("painter", painter);
  const std::string script = "0.7 tap Q\n1 capture one.png\n2 end\n";
  run("painter", script);
  std::string first = readFile("one.png");
  // Without this, a second run that wrote nothing would leave the first run's file to be compared
  // with itself.
  std::filesystem::remove("one.png");
  run("painter", script);
  // readFile gives an empty string for a missing file, so two runs without a capture would
  // otherwise compare equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, readFile("one.png"));
}

// A script file that is not a regular file is refused at once, naming it:
// a directory, a device that never ends, a FIFO that no one writes.
TEST_F(HeadlessRunTest, AScriptThatIsNoFileFailsAtOnce) {
  // The program does nothing but leave a mark, so an empty journal at the end proves it was not
  // started.
  pc::registerProgram("logger", [] { journal.push_back("ran"); });
  std::filesystem::create_directory("scripts");
  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);
  for (const std::string path : {"scripts", "/dev/zero", "fifo.txt", "missing.txt"}) {
    pc::Settings s = runtime_test::testSettings();
    s.script = path;
    try {
      pc::runHeadless(s, "logger");
      ADD_FAILURE() << "no error for " << path;
    } catch (const pc::HostError& error) {
      EXPECT_EQ(error.status(), 2);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(journal.empty());
}

TEST_F(HeadlessRunTest, ABadScriptFailsBeforeAnythingRuns) {
  pc::registerProgram("logger", [] { journal.push_back("ran"); });
  try {
    // The first line is good and the bad one is not due until 2 s. The error must still come
    // before the program starts, so the whole script is checked ahead of the run.
    run("logger", "1 tap F1\n2 nonsense\n");
    ADD_FAILURE() << "no error";
  } catch (const pc::HostError& error) {
    EXPECT_EQ(error.status(), 2);
    EXPECT_NE(std::string(error.what()).find(":2:"), std::string::npos);
  }
  EXPECT_TRUE(journal.empty());
}

}  // namespace
