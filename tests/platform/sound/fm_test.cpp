// The card's OPL3 and the FM driver behind sb122old: the chip's status and
// timers through the ports, and notes heard in the output at their pitch,
// loudness and length.
#include <algorithm>
#include <cmath>

#include "formats/fm_bank.h"
#include "music/music.h"
#include "platform/ports.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/sound/fm_chip.h"
#include "platform/sound/fm_driver.h"
#include "platform/vtime.h"
#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

using formats::FmBank;
using formats::FmOperator;
using formats::FmPatch;

// A key-off silence is not all zeros: an operator at its quietest still
// gives the chip's least step, -1 in half its cycle, so a released channel
// hums some 60 dB below a note. "Silent" here is above the hum of the few
// channels a test uses and far below any note.
constexpr double kSilent = 60.0;
constexpr double kSounding = 1000.0;

class CaptureSink : public pc::AudioSink {
 public:
  void write(const std::int16_t* samples, int frames) override { data.insert(data.end(), samples, samples + 2 * frames); }
  double rms() const {
    double sum = 0;
    for (std::int16_t s : data) sum += double(s) * s;
    return data.empty() ? 0.0 : std::sqrt(sum / double(data.size()));
  }
  // Hertz of the left channel, by its sign changes.
  double pitch() const {
    int crossings = 0;
    for (std::size_t i = 2; i < data.size(); i += 2)
      if ((data[i - 2] < 0) != (data[i] < 0)) ++crossings;
    return crossings / 2.0 / (double(data.size() / 2) / 44100.0);
  }
  std::vector<std::int16_t> data;
};

// Detection as DOS programs do it: reset both timers, read the status;
// start timer 1 at FFh (one tick of 80 us), wait, read it again. The chip
// answers at 388h, at the card's base 220h and at base+8 (228h), its one
// status register at either set's select port.
TEST_F(SoundTest, ChipStatusAnswersTheDetectionSequence) {
  struct Case {
    std::uint16_t select, status;  // the ports written and read
    std::uint8_t preset, control;  // register 02h or 03h, register 04h
    bool timer2;
    pc::Nanos wait;
    std::uint8_t expect;
  };
  const Case cases[] = {
      {0x388, 0x388, 0xFF, 0x21, false, 100000, 0xC0},   // the classic sequence
      {0x220, 0x220, 0xFF, 0x21, false, 100000, 0xC0},   // the card's own ports
      {0x228, 0x228, 0xFF, 0x21, false, 100000, 0xC0},   // base+8: the first register set
      {0x220, 0x222, 0xFF, 0x21, false, 100000, 0xC0},   // the second set's port reads the same status
      {0x228, 0x220, 0xFF, 0x21, false, 100000, 0xC0},   // one chip behind all of them
      {0x388, 0x38A, 0xFF, 0x21, false, 100000, 0xC0},
      {0x388, 0x388, 0xFF, 0x21, false, 40000, 0x00},    // not yet overflowed
      {0x388, 0x388, 0xFE, 0x21, false, 100000, 0x00},   // two ticks: 160 us
      {0x388, 0x388, 0xFF, 0x61, false, 100000, 0x00},   // timer 1 masked
      {0x388, 0x388, 0xFF, 0x42, true, 400000, 0xA0},    // timer 2: 320 us a tick
      {0x388, 0x388, 0xFF, 0x42, true, 300000, 0x00},
      {0x388, 0x388, 0xFF, 0x20, false, 1000000, 0x00},  // never started
  };
  for (const Case& c : cases) {
    powerOn(testSettings());
    auto reg = [&](std::uint8_t r, std::uint8_t v) {
      pc::portOut(c.select, r);
      pc::portOut(static_cast<std::uint16_t>(c.select + 1), v);
    };
    reg(0x04, 0x60);
    reg(0x04, 0x80);
    EXPECT_EQ(pc::portIn(c.status) & 0xE0, 0x00) << std::hex << c.select << " " << c.status;
    reg(c.timer2 ? 0x03 : 0x02, c.preset);
    reg(0x04, c.control);
    pc::charge(c.wait);
    EXPECT_EQ(pc::portIn(c.status), c.expect)
        << std::hex << c.select << " " << c.status << " " << int(c.control) << " " << c.wait;
    reg(0x04, 0x80);  // and the flags reset
    EXPECT_EQ(pc::portIn(c.status), 0x00);
  }
  // The data ports read FFh; ports the card does not decode too.
  powerOn(testSettings());
  for (int port : {0x221, 0x223, 0x229, 0x389, 0x38B, 0x22A, 0x230})
    EXPECT_EQ(pc::portIn(static_cast<std::uint16_t>(port)), 0xFF) << std::hex << port;
}

// A sine: the modulator silent, the carrier at full level, sustained while
// the key is down, cut short at once when released.
formats::FmPatch sine(int release = 15) {
  formats::FmPatch p;
  p.connection = {0x00, 0x00};
  p.op[0] = formats::FmOperator{0x21, 0x3F, 0xF0, 0x0F, 0};
  p.op[1] = formats::FmOperator{0x21, 0x00, 0xF0, static_cast<std::uint8_t>(release), 0};
  return p;
}

// Two slow sines an octave apart on four operators, 1-2 + 3-4: the second
// and fourth operators are heard, one on each channel of the pair.
formats::FmPatch fourOpSines() {
  formats::FmPatch p;
  p.fourOp = true;
  p.connection = {0x00, 0x01};
  p.op[0] = formats::FmOperator{0x21, 0x3F, 0xF0, 0x0F, 0};
  p.op[1] = formats::FmOperator{0x21, 0x00, 0xF0, 0x02, 0};
  p.op[2] = formats::FmOperator{0x22, 0x3F, 0xF0, 0x0F, 0};
  p.op[3] = formats::FmOperator{0x22, 0x00, 0xF0, 0x02, 0};
  return p;
}

// Every program plays the quick sine, program 9 (family 2) one with a slow
// release, program 17 (family 3) the four-operator sines; programs 20 (an
// organ) and 39 (a bass) carry DC: a held half sine, and the bass driven by
// full feedback into it; drum 36 is a sine
// at note 45; the hi-hats are sines at note 81, the closed and pedal ones
// quick, the open one ringing on for seconds after its key off; the mute
// and open surdo (86, 87) the same.
void writeTestBank() {
  formats::FmBank bank;
  for (auto& f : bank.family) f = sine();
  bank.family[1] = sine(2);
  bank.family[2] = fourOpSines();
  formats::FmPatch organ = sine(2);
  organ.op[1].wave = 1;
  bank.program[19] = organ;
  formats::FmPatch bass = organ;
  bass.connection = {0x0E, 0x00};
  bass.op[0].level = 0x10;
  bank.program[38] = bass;
  formats::FmPatch drum = sine();
  drum.note = 45;
  bank.drum[36] = drum;
  formats::FmPatch hat = sine();
  hat.note = 81;
  bank.drum[42] = bank.drum[44] = hat;
  formats::FmPatch open = sine(2);
  open.note = 81;
  bank.drum[46] = open;
  bank.drum[86] = hat;   // the surdos: mute, open
  bank.drum[87] = open;
  const std::vector<std::uint8_t> bytes = formats::encodeFmBank(bank);
  writeFile(formats::kFmBankFile, bytes);
}

// A format 0 file at 120 bpm, 480 ticks a beat (1 ms is about a tick):
// each event is its delta time in ticks (below 16,384) and its bytes.
std::vector<std::uint8_t> smf(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& events) {
  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  for (const auto& [delta, bytes] : events) {
    if (delta >= 128) track.push_back(static_cast<std::uint8_t>(0x80 | (delta >> 7)));
    track.push_back(static_cast<std::uint8_t>(delta & 0x7F));
    track.insert(track.end(), bytes.begin(), bytes.end());
  }
  for (int b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(static_cast<std::uint8_t>(b));
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

class FmDriverTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    music::resetModuleState();  // the module plays the tunes, as the game does
    writeTestBank();
    ASSERT_TRUE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::opl3));
    pc::setAudioSink(&sink);
    music::detectDrivers(music::sbmidiInt, music::sbsimInt);
    music::readSoundSettings(music::basePort, music::irqLine, music::dmaChannel, music::highDmaChannel,
                             music::cardType, music::midiPort);
  }
  void TearDown() override {
    pc::setAudioSink(nullptr);
    SoundTest::TearDown();
  }
  void play(const std::vector<std::uint8_t>& file) {
    writeFile("TUNE.MID", file);
    std::string name = "TUNE";
    music::loadMidiFile(name);
    ASSERT_EQ(music::soundError, 0);
    music::playMusic();
    ASSERT_EQ(music::soundError, 0);
  }
  // What the next `seconds` sound like.
  CaptureSink& listen(double seconds) {
    sink.data.clear();
    runFor(seconds);
    return sink;
  }
  CaptureSink sink;
};

TEST_F(FmDriverTest, NotesSoundAtTheirPitchUntilReleased) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> events;  // sounding from tick 0 for 2 s
    double hertz;
  };
  const Case cases[] = {
      {"A3", {{0, {0x90, 57, 100}}}, 220.0},
      {"A4, an octave up", {{0, {0x90, 69, 100}}}, 440.0},
      {"A4 bent a whole tone up", {{0, {0xE0, 0x7F, 0x7F}}, {0, {0x90, 69, 100}}}, 440.0 * std::exp2(1.99976 / 12)},
      {"A4 bent an octave down, range 12",
       {{0, {0xB0, 101, 0}}, {0, {0xB0, 100, 0}}, {0, {0xB0, 6, 12}}, {0, {0xE0, 0, 0}}, {0, {0x90, 69, 100}}}, 220.0},
      {"a drum at its own note", {{0, {0x99, 36, 100}}}, 110.0},
      {"transposed by no patch: C6", {{0, {0x91, 84, 100}}}, 1046.5},
  };
  for (const Case& c : cases) {
    auto events = c.events;
    events.push_back({1920, {static_cast<std::uint8_t>(0x80 | (events.back().second[0] & 0x0F)),
                             events.back().second[1], 0}});  // off after 2 s
    play(smf(events));
    runFor(0.2);
    const double heard = listen(1.0).pitch();
    EXPECT_NEAR(heard, c.hertz, c.hertz * 0.01) << c.what;
    EXPECT_GT(sink.rms(), kSounding) << c.what;
    runFor(1.0);                             // the note ends at 2 s
    EXPECT_LT(listen(0.5).rms(), kSilent) << c.what;  // and its release is over in a few ms
    music::stopMusic();
  }
}

TEST_F(FmDriverTest, VolumeExpressionAndVelocityAttenuate) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> before;
    int velocity;
    double ratio;  // loudness against the full note
  };
  // 40 log10 of the share: 64/127 is 11.9 dB, rounded to 16 steps of 0.75 dB.
  const double twelveDb = std::pow(10.0, -12.0 / 20);
  const Case cases[] = {
      {"full", {{0, {0xB0, 7, 127}}}, 127, 1.0},
      {"volume 64", {{0, {0xB0, 7, 64}}}, 127, twelveDb},
      {"expression 64", {{0, {0xB0, 7, 127}}, {0, {0xB0, 11, 64}}}, 127, twelveDb},
      {"velocity 64", {{0, {0xB0, 7, 127}}}, 64, twelveDb},
      {"volume and velocity 64", {{0, {0xB0, 7, 64}}}, 64, twelveDb * twelveDb},
  };
  double full = 0;
  for (const Case& c : cases) {
    auto events = c.before;
    events.push_back({0, {0x90, 69, static_cast<std::uint8_t>(c.velocity)}});
    events.push_back({1920, {0x80, 69, 0}});
    play(smf(events));
    runFor(0.2);
    const double rms = listen(0.5).rms();
    if (full == 0) full = rms;
    EXPECT_NEAR(rms / full, c.ratio, c.ratio * 0.05) << c.what;
    music::stopMusic();
  }
}

// A note off or all notes off (General MIDI's) while the pedal is down.
TEST_F(FmDriverTest, SustainPedalHoldsReleasedNotesUntilLifted) {
  const std::vector<std::uint8_t> releases[] = {{0x80, 69, 0}, {0xB0, 123, 0}};
  for (const auto& release : releases) {
    play(smf({{0, {0xB0, 64, 127}}, {0, {0x90, 69, 100}}, {480, release}, {960, {0xB0, 64, 0}}}));
    runFor(0.7);  // released at 0.5 s, the pedal still down
    EXPECT_GT(listen(0.5).rms(), kSounding) << int{release[0]};
    runFor(0.4);  // the pedal is up at 1.5 s
    EXPECT_LT(listen(0.5).rms(), kSilent) << int{release[0]};
    music::stopMusic();
  }
}

TEST_F(FmDriverTest, PauseAndStopLeaveNoNoteHanging) {
  // Slow releases (program 9; the four-operator 17 on both its channels)
  // would ring for seconds after a key off.
  auto chord = [](int program) {
    const auto p = static_cast<std::uint8_t>(program);
    return smf({{0, {0xC0, p}}, {0, {0x90, 57, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 69, 100}},
                {9600, {0x80, 57, 0}}, {0, {0x80, 64, 0}}, {0, {0x80, 69, 0}}});
  };
  for (int program : {8, 16}) {
    play(chord(program));
    runFor(1.0);
    EXPECT_GT(listen(0.5).rms(), kSounding) << program;
    music::pauseMusic();
    // The tail: the refresh after the pause's own is silent already.
    runFor(1.0 / 70);
    EXPECT_LT(listen(1.0 / 70).rms(), kSilent) << program;
    EXPECT_LT(listen(1.0).rms(), kSilent) << program;
    music::resumeMusic();  // the notes were cut; the tune goes on from there
    runFor(0.1);
    EXPECT_LT(listen(0.5).rms(), kSilent) << program;
    // And a stop in the middle of notes.
    music::stopMusic();
    play(chord(program));
    runFor(1.0);
    EXPECT_GT(listen(0.5).rms(), kSounding) << program;
    music::stopMusic();
    runFor(1.0 / 70);
    EXPECT_LT(listen(1.0 / 70).rms(), kSilent) << program;
    EXPECT_LT(listen(1.0).rms(), kSilent) << program;
  }
}

// A stop, a pause or all sound off ends the sound without the coupling
// capacitor's step: once the last voice is cut, the output falls to
// digital zero, never a step above -60 dBFS.
TEST_F(FmDriverTest, StopsEndWithoutAStep) {
  struct Case {
    const char* what;
    int program;
    std::vector<int> notes;
    int stop;  // 0 stop, 1 pause, 2 all sound off in the tune at 1 s
  };
  const Case cases[] = {
      {"a held chord, stopped", 19, {57, 64, 69}, 0},
      {"a held chord, paused", 19, {57, 64, 69}, 1},
      {"a bass note, stopped", 38, {33}, 0},
      {"a bass note, all sound off", 38, {33}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> events = {{0, {0xC0, static_cast<std::uint8_t>(c.program)}}};
    for (int n : c.notes) events.push_back({0, {0x90, static_cast<std::uint8_t>(n), 100}});
    events.push_back({960, {0xB0, static_cast<std::uint8_t>(c.stop == 2 ? 120 : 1), 0}});
    events.push_back({4800, {0x80, static_cast<std::uint8_t>(c.notes[0]), 0}});
    play(smf(events));
    runFor(c.stop == 2 ? 0.9 : 1.0);
    const double level = listen(0.1).rms();
    EXPECT_GT(level, kSounding) << c.what;
    if (c.stop == 0) music::stopMusic();
    if (c.stop == 1) music::pauseMusic();
    // The cut is heard 5.3 ms later; its release and the resampler's ring
    // of it are over within 8 ms.
    const CaptureSink& after = listen(0.5);
    const std::size_t from = 2 * (pc::sound::kFmLatencyFrames + 8 * 44100 / 1000 + (c.stop == 2 ? 630 : 0));
    int step = 0;
    for (std::size_t i = from; i < after.data.size(); ++i) step = std::max(step, std::abs(int{after.data[i]}));
    EXPECT_LE(step, 32) << c.what << " (-60 dBFS is 32)";
    const auto nonzero = std::count_if(after.data.end() - 2 * 4410, after.data.end(), [](std::int16_t s) { return s != 0; });
    EXPECT_EQ(nonzero, 0) << c.what << ": not digital zero in its last 0.1 s";
    if (c.stop == 1) music::resumeMusic();
    music::stopMusic();
  }
}

// All sound off ends its channel's notes at once, releases and all; all
// notes off only releases them.
TEST_F(FmDriverTest, AllSoundOffCutsReleasesAllNotesOffKeeps) {
  struct Case {
    int program, controller;
    bool ringing;  // 0.1 s after the controller
  };
  const Case cases[] = {{8, 120, false}, {16, 120, false}, {8, 123, true}, {16, 123, true}};
  for (const Case& c : cases) {
    play(smf({{0, {0xC0, static_cast<std::uint8_t>(c.program)}}, {0, {0x90, 57, 100}}, {0, {0x90, 69, 100}},
              {960, {0xB0, static_cast<std::uint8_t>(c.controller), 0}}, {4800, {0xB0, 121, 0}}}));
    runFor(1.1);
    const double rms = listen(0.5).rms();
    if (c.ringing)
      EXPECT_GT(rms, kSounding) << c.program << " " << c.controller;
    else
      EXPECT_LT(rms, kSilent) << c.program << " " << c.controller;
    music::stopMusic();
  }
}

// A closed or pedal hi-hat ends an open one still ringing, as one cymbal
// pair closing does, and a mute surdo the open one; another drum leaves it
// ringing.
TEST_F(FmDriverTest, DrumsOfOneInstrumentEndOneAnother) {
  struct Case {
    int first;      // a ringing drum
    int second;     // drum note half a second later
    bool ringing;   // the first, once the second is over
  };
  // An open hi-hat again rings on itself.
  const Case cases[] = {{46, 42, false}, {46, 44, false}, {46, 46, true}, {46, 36, true}, {87, 86, false}, {87, 36, true}};
  for (const Case& c : cases) {
    const auto first = static_cast<std::uint8_t>(c.first), second = static_cast<std::uint8_t>(c.second);
    play(smf({{0, {0x99, first, 100}}, {10, {0x89, first, 0}},  // released at once: its ring goes on
              {470, {0x99, second, 100}}, {10, {0x89, second, 0}}, {2400, {0xB9, 121, 0}}}));
    runFor(0.4);
    EXPECT_GT(listen(0.1).rms(), kSounding) << c.first;  // the first rings
    runFor(0.1);
    EXPECT_EQ(listen(0.5).rms() > kSounding, c.ringing) << c.first << " then " << c.second;
    music::stopMusic();
  }
}

TEST_F(FmDriverTest, TuneEndsWithItsLastEventAndPlaysAgain) {
  play(tinyMidi(2));  // a second long
  EXPECT_EQ(music::musicDone(), 0);
  runFor(0.5);
  EXPECT_GT(sink.rms(), kSounding);
  runFor(0.6);
  EXPECT_EQ(music::musicDone(), -1);
  music::keepMusicPlaying();
  EXPECT_EQ(music::musicDone(), 0);
  EXPECT_GT(listen(0.4).rms(), kSounding);
}

// The game-over screen after the tune: the driver stays loaded, every note
// has ended, and the card gives exact zeros.
TEST_F(FmDriverTest, AfterTheTuneEndsTheOutputIsDigitalSilence) {
  play(tinyMidi(2));
  runFor(1.5);
  ASSERT_EQ(music::musicDone(), -1);
  const CaptureSink& after = listen(2.0);
  const auto nonzero = std::count_if(after.data.begin(), after.data.end(), [](std::int16_t s) { return s != 0; });
  EXPECT_EQ(nonzero, 0) << "of " << after.data.size() << " samples";
}

TEST_F(FmDriverTest, TheMixersFmLevelSetsTheLoudness) {
  music::basePort = 0x220;
  music::mixerType = 3;
  double rms[2];
  const std::int16_t levels[2] = {31, 21};
  for (int i = 0; i < 2; ++i) {
    music::setFmVolume(levels[i], levels[i]);
    play(smf({{0, {0x90, 69, 100}}, {1920, {0x80, 69, 0}}}));
    runFor(0.2);
    rms[i] = listen(0.5).rms();
    music::stopMusic();
  }
  ASSERT_GT(rms[1], 0.0);
  // Ten steps of 2 dB: a tenth of the amplitude.
  EXPECT_NEAR(rms[0] / rms[1], 10.0, 0.5);
}

// The driver alone on the chip, to count its voices.
TEST_F(SoundTest, VoicesAreEighteenOrFewerWithFourOperatorNotes) {
  formats::FmBank bank;
  for (auto& f : bank.family) f = sine();
  // Family 2 (programs 9-16): four operators in a row, only the last heard.
  formats::FmPatch four;
  four.fourOp = true;
  four.connection = {0x00, 0x00};
  for (int op = 0; op < 3; ++op) four.op[op] = formats::FmOperator{0x21, 0x3F, 0xF0, 0x0F, 0};
  four.op[3] = formats::FmOperator{0x21, 0x00, 0xF0, 0x0F, 0};
  bank.family[1] = four;
  CaptureSink sink;
  pc::setAudioSink(&sink);
  pc::sound::FmDriver driver;
  driver.open(bank);
  auto chord = [](int program, int notes, int channel) {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> e = {
        {0, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)}}};
    for (int i = 0; i < notes; ++i)
      e.push_back({i == 0 ? 0 : 1, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(40 + i), 100}});
    e.push_back({1920, {static_cast<std::uint8_t>(0xB0 | channel), 123, 0}});
    return e;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> events;
    int sounding;
  };
  auto both = chord(8, 4, 1);
  both.pop_back();  // held on under the second chord
  for (const auto& e : chord(0, 20, 0)) both.push_back(e);
  both.push_back({0, {0xB1, 123, 0}});
  const Case cases[] = {
      {"20 two-operator notes", chord(0, 20, 0), 18},
      {"8 four-operator notes", chord(8, 8, 1), 6},
      {"4 four-operator notes, then 20 two-operator ones", both, 14},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(driver.load(smf(c.events)) && driver.play());
    runFor(0.5);
    EXPECT_EQ(driver.notesOn(), c.sounding) << c.what;
    driver.stop();
    EXPECT_EQ(driver.notesOn(), 0) << c.what;
  }
  // A four-operator voice sounds at its note's pitch.
  ASSERT_TRUE(driver.load(smf({{0, {0xC0, 8}}, {0, {0x90, 69, 100}}, {1920, {0x80, 69, 0}}})) && driver.play());
  runFor(0.2);
  sink.data.clear();
  runFor(1.0);
  EXPECT_NEAR(sink.pitch(), 440.0, 4.4);
  EXPECT_GT(sink.rms(), kSounding);
  driver.close();
  pc::setAudioSink(nullptr);
}

TEST_F(SoundTest, FmDriverWithoutItsBankDoesNotLoad) {
  std::string problem;
  EXPECT_FALSE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::opl3, &problem));
  EXPECT_EQ(problem, "no instrument bank FMBANK.DAT");
  writeFile(formats::kFmBankFile, {'F', 'M', 'B', 'A', 'N', 'K', 1, 0, 0, 0});
  EXPECT_FALSE(pc::sound::loadResidentDrivers(pc::sound::DriverSound::opl3, &problem));
  EXPECT_EQ(problem, "FMBANK.DAT: holds no patch");
  EXPECT_FALSE(pc::sound::residentDrivers());
  EXPECT_TRUE(fileExists(formats::kFmBankFile));  // looked at, left as it was
}

}  // namespace
}  // namespace sound_test
