// The FM instrument bank: its text source, the file fmbank writes, and the
// shipped bank: complete, sound in every patch, and the shipped tune's
// instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/sound/fm_bank.h"
#include "tests/tools/smf_reader.h"
#include "tools/fmaudition/audition.h"
#include "tools/fmbank/banktext.h"

namespace data_test {
namespace {

using pc::sound::FmBank;

std::string families(int from = 1) {
  std::string s;
  for (int f = from; f <= 16; ++f)
    s += "family " + std::to_string(f) + "\n  voice 2op connection fm\n  op1 level 63\n  op2\n";
  return s;
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FmBankText, SettingsBecomeTheChipsRegisters) {
  const FmBank bank = fmbank::parseBankText(
      "program 81 \"Lead\"  # a comment\n"
      "  voice 4op connection fm-am feedback 3\n"
      "  transpose -12\n"
      "  op1 mult 1 level 30 attack 15 decay 2 sustain 3 release 7 sustained yes wave 1\n"
      "  op2 mult 2 level 0 ksl 1 tremolo yes vibrato yes ksr yes wave 6\n"
      "  op3 level 63\n  op4\n"
      "drum 36\n  note 28\n  voice 2op connection am feedback 7\n  op1 mult 15\n  op2 mult 0\n" +
          families(),
      "bank.txt");
  ASSERT_TRUE(bank.program[80]);
  const auto& lead = *bank.program[80];
  EXPECT_TRUE(lead.fourOp);
  EXPECT_EQ(lead.transpose, -12);
  EXPECT_EQ(lead.connection[0], 0x06);  // feedback 3, first pair fm
  EXPECT_EQ(lead.connection[1], 0x01);  // second pair am
  EXPECT_EQ(lead.op[0], (pc::sound::FmOperator{0x21, 30, 0xF2, 0x37, 1}));
  EXPECT_EQ(lead.op[1], (pc::sound::FmOperator{0xD2, 0x40, 0xF0, 0x0F, 6}));
  EXPECT_EQ(lead.op[2].level, 63);
  ASSERT_TRUE(bank.drum[36]);
  EXPECT_EQ(bank.drum[36]->note, 28);
  EXPECT_EQ(bank.drum[36]->connection[0], 0x0F);
  // The names are the source's, without their quotes.
  fmbank::BankNames names;
  fmbank::parseBankText("program 81 \"Lead 1 (square)\"\n  voice 2op\n  op1\n  op2\n" + families(), "b", &names);
  EXPECT_EQ(names.program[80], "Lead 1 (square)");
  EXPECT_EQ(names.program[79], "");
  // Programs without a patch play their family's.
  EXPECT_EQ(pc::sound::melodicPatch(bank, 80), &*bank.program[80]);
  EXPECT_EQ(pc::sound::melodicPatch(bank, 81), &*bank.family[10]);
  // Families are a fallback, not a need: without one, a program of its own
  // or nothing.
  const FmBank lone = fmbank::parseBankText("program 81\n  voice 2op\n  op1\n  op2\n", "b");
  EXPECT_EQ(pc::sound::melodicPatch(lone, 80), &*lone.program[80]);
  EXPECT_EQ(pc::sound::melodicPatch(lone, 81), nullptr);
  const std::vector<std::uint8_t> loneFile = pc::sound::encodeFmBank(lone);
  std::string loneProblem;
  EXPECT_EQ(pc::sound::decodeFmBank(loneFile.data(), loneFile.size(), loneProblem), lone) << loneProblem;
  // And the file holds the same bank.
  std::string problem;
  const std::vector<std::uint8_t> file = pc::sound::encodeFmBank(bank);
  EXPECT_EQ(pc::sound::decodeFmBank(file.data(), file.size(), problem), bank) << problem;
}

TEST(FmBankText, MistakesNameTheirLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"# only a comment\n", "bank.txt:0: no patch: give at least one program, family or drum"},
      {"voice 2op\n" + families(), "bank.txt:1: 'voice' outside a patch: start one with program, family or drum"},
      {"program 0\n" + families(), "bank.txt:1: program must be a whole number from 1 to 128, not '0'"},
      {"family 1\n  voice 3op\n" + families(2), "bank.txt:2: voice takes 2op or 4op, not '3op'"},
      {"family 1\n  voice 2op connection fm-am\n" + families(2),
       "bank.txt:2: connection of a 2op voice is fm or am, not 'fm-am'"},
      {"family 1\n  voice 2op\n  op1\n  op2\n  op3\n" + families(2), "bank.txt:5: op3 in a voice of two operators"},
      {"family 1\n  voice 2op\n  op1 level 64\n" + families(2),
       "bank.txt:3: level must be a whole number from 0 to 63, not '64'"},
      {"family 1\n  voice 2op\n  op1 sustained maybe\n" + families(2), "bank.txt:3: sustained must be yes or no, not 'maybe'"},
      {"family 1\n  voice 2op\n  op1 colour 3\n" + families(2), "bank.txt:3: an operator has no setting 'colour'"},
      {"family 1\n  voice 2op\n  op1\n" + families(2), "bank.txt:1: the patch lacks op2"},
      {"family 1\n  op1\n" + families(2), "bank.txt:2: give the voice line before the operators"},
      {"drum 38\n  voice 2op\n  op1\n  op2\n" + families(), "bank.txt:1: a drum needs the note it sounds at"},
      {"drum 38\n  transpose 2\n" + families(), "bank.txt:2: a drum has a fixed note, not a transpose"},
      {"program 5\n  note 40\n" + families(), "bank.txt:2: only a drum has a fixed note"},
      {families() + "family 3\n", "bank.txt:65: family 3 is given twice"},
      {"program 1 \"Piano\n" + families(), "bank.txt:1: a name without its closing quote"},
      {"progam 1\n" + families(), "bank.txt:1: unknown word 'progam'"},
  };
  for (const Case& c : cases) {
    std::string message;
    try {
      fmbank::parseBankText(c.text, "bank.txt");
    } catch (const fmbank::BankError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.text.substr(0, 40);
  }
}

TEST(FmBankFile, ABrokenFileIsRefusedWithItsReason) {
  const std::vector<std::uint8_t> good = pc::sound::encodeFmBank(fmbank::parseBankText(families(), "b"));
  auto patched = [&](std::size_t at, std::uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "not an FM bank"},
      {patched(0, 'X'), "not an FM bank"},
      {patched(6, 2), "unknown bank format 2"},
      {std::vector<std::uint8_t>(good.begin(), good.end() - 1), "bank of 16 patches is 425 bytes long"},
      {patched(10 + 2, 2), "patch 1: bad flags"},
      {patched(10 + 26 + 6 + 4, 8), "patch 2: wave above 7"},
      {patched(10, 7), "patch 1: bad kind or number"},
      {patched(10 + 1, 16), "patch 1: bad kind or number"},
      {patched(10 + 26 + 1, 0), "patch 2: given twice"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(pc::sound::decodeFmBank(c.bytes.data(), c.bytes.size(), problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(ShippedFmBank, HasAPatchForEveryInstrumentOfTheTune) {
  const auto bank = bytesOf(std::filesystem::path(PC_GAME_DIR) / "FMBANK.DAT");
  const auto tune = bytesOf(std::filesystem::path(PC_GAME_DIR) / "MENUMUSA.MID");
  if (bank.empty() || tune.empty()) GTEST_SKIP() << "the game directory is not laid out";
  std::string problem;
  const auto decoded = pc::sound::decodeFmBank(bank.data(), bank.size(), problem);
  ASSERT_TRUE(decoded) << problem;
  std::set<int> programs, drums;
  for (const MidiTrack& t : readMidi(tune).tracks)
    for (const MidiEvent& e : t.events) {
      if ((e.status & 0xF0) == 0xC0 && (e.status & 0x0F) != 9) programs.insert(e.data[0]);
      if (e.status == 0x99 && e.data[1] > 0) drums.insert(e.data[0]);
    }
  EXPECT_FALSE(programs.empty());
  EXPECT_FALSE(drums.empty());
  for (int p : programs) EXPECT_TRUE(decoded->program[p]) << "program " << p + 1;
  for (int d : drums) EXPECT_TRUE(decoded->drum[d]) << "drum " << d;
}

// The shipped bank's source and file, read once.
struct Shipped {
  fmbank::BankNames names;
  pc::sound::FmBank fromText, fromFile;
  bool present = false;
};

const Shipped& shipped() {
  static const Shipped s = [] {
    Shipped out;
    const auto text = bytesOf(std::filesystem::path(PC_SOURCE_DIR) / "assets/music/fmbank.txt");
    const auto file = bytesOf(std::filesystem::path(PC_GAME_DIR) / "FMBANK.DAT");
    if (text.empty() || file.empty()) return out;
    out.fromText = fmbank::parseBankText(std::string(text.begin(), text.end()), "fmbank.txt", &out.names);
    std::string problem;
    if (auto decoded = pc::sound::decodeFmBank(file.data(), file.size(), problem)) out.fromFile = *decoded;
    out.present = true;
    return out;
  }();
  return s;
}

// Every patch of the bank with what to call it in a message.
std::vector<std::pair<std::string, const pc::sound::FmPatch*>> everyPatch(const FmBank& bank) {
  std::vector<std::pair<std::string, const pc::sound::FmPatch*>> out;
  for (int i = 0; i < 128; ++i)
    if (bank.program[i]) out.push_back({"program " + std::to_string(i + 1), &*bank.program[i]});
  for (int i = 0; i < 16; ++i)
    if (bank.family[i]) out.push_back({"family " + std::to_string(i + 1), &*bank.family[i]});
  for (int i = 0; i < 128; ++i)
    if (bank.drum[i]) out.push_back({"drum " + std::to_string(i), &*bank.drum[i]});
  return out;
}

TEST(ShippedFmBank, HasEveryGeneralMidiProgramAndDrumUnderItsName) {
  const Shipped& s = shipped();
  if (!s.present) GTEST_SKIP() << "the game directory is not laid out";
  EXPECT_EQ(s.fromFile, s.fromText) << "FMBANK.DAT is not the compiled fmbank.txt";
  std::set<std::string> seen;
  for (int p = 0; p < 128; ++p) {
    EXPECT_TRUE(s.fromFile.program[p]) << "program " << p + 1;
    EXPECT_FALSE(s.names.program[p].empty()) << "program " << p + 1 << " has no name";
    EXPECT_TRUE(seen.insert(s.names.program[p]).second) << "program " << p + 1 << ": a second " << s.names.program[p];
  }
  for (int d = 0; d < 128; ++d) {
    const bool generalMidi = d >= 27 && d <= 87;  // 35-81 and the common extension
    EXPECT_EQ(s.fromFile.drum[d].has_value(), generalMidi) << "drum " << d;
    if (!generalMidi) continue;
    EXPECT_FALSE(s.names.drum[d].empty()) << "drum " << d << " has no name";
    EXPECT_TRUE(seen.insert(s.names.drum[d]).second) << "drum " << d << ": a second " << s.names.drum[d];
  }
}

// What the registers allow but a patch must not do: bits that belong to no
// setting, a voice that cannot be heard or never ends, a drum that rings on
// while no note-off comes (General MIDI files often send none), a drum
// pitched above the chip's highest frequency (G8, note 115, at block 7).
TEST(ShippedFmBank, EveryPatchIsInRangeAndEnds) {
  const Shipped& s = shipped();
  if (!s.present) GTEST_SKIP() << "the game directory is not laid out";
  for (const auto& [what, p] : everyPatch(s.fromFile)) {
    const bool drum = what.rfind("drum", 0) == 0;
    EXPECT_LE(p->connection[0], 0x0F) << what;  // feedback 0-7, connection
    EXPECT_LE(p->connection[1], p->fourOp ? 1 : 0) << what;
    if (drum) {
      EXPECT_LT(p->note, 115) << what;
    } else {
      EXPECT_GE(p->transpose, -48) << what;
      EXPECT_LE(p->transpose, 48) << what;
    }
    const int ops = p->fourOp ? 4 : 2;
    for (int k = ops; k < 4; ++k) EXPECT_EQ(p->op[k], pc::sound::FmOperator{}) << what << " op" << k + 1;
    int heard = 0;
    for (int k = 0; k < ops; ++k) EXPECT_LE(p->op[k].wave, 7) << what << " op" << k + 1;
    // The carriers: the operators the driver sets the note's loudness on.
    for (int k = 0; k < ops; ++k) {
      const int algorithm = (p->connection[0] & 1) | (p->connection[1] & 1) << 1;
      const bool carrier = !p->fourOp ? (k == 1 || (p->connection[0] & 1))
                           : algorithm == 0 ? k == 3
                           : algorithm == 1 ? (k == 0 || k == 3)
                           : algorithm == 2 ? (k == 1 || k == 3)
                                            : k != 1;
      if (!carrier) continue;
      const pc::sound::FmOperator& o = p->op[k];
      EXPECT_GT(o.attackDecay >> 4, 0) << what << " op" << k + 1 << " never starts";
      EXPECT_GT(o.sustainRelease & 0x0F, 0) << what << " op" << k + 1 << " never ends";
      heard += (o.level & 0x3F) <= 24;
      if (drum) {
        EXPECT_FALSE(o.character & 0x20) << what << " op" << k + 1 << " holds while the key is down";
      }
    }
    EXPECT_GT(heard, 0) << what << ": no carrier louder than -18 dB";
  }
}

// Every patch through the FM driver and chip, one C4 or one hit each: each
// sounds, none clips, none is far louder or quieter than its family.
TEST(ShippedFmBank, EveryPatchSoundsWithoutClippingNearItsFamilysLevel) {
  const Shipped& s = shipped();
  if (!s.present) GTEST_SKIP() << "the game directory is not laid out";
  const fmaudition::Plan plan = fmaudition::planAudition(s.fromFile, s.names, {60});
  const std::vector<std::int16_t> samples = fmaudition::renderAudition(s.fromFile, plan.midi);
  std::map<int, std::vector<double>> family;
  std::vector<fmaudition::Level> levels;
  for (const fmaudition::Slot& slot : plan.slots) {
    levels.push_back(fmaudition::measure(samples, slot));
    family[slot.family].push_back(slot.family == 16 ? levels.back().peak : levels.back().rms);
  }
  std::map<int, double> median;
  for (auto& [f, v] : family) {
    std::sort(v.begin(), v.end());
    median[f] = v[v.size() / 2];
  }
  for (std::size_t i = 0; i < plan.slots.size(); ++i) {
    const fmaudition::Slot& slot = plan.slots[i];
    const fmaudition::Level& l = levels[i];
    EXPECT_GT(l.peak, -40.0) << slot.what << " is silent";
    EXPECT_EQ(l.clipped, 0) << slot.what;
    // Drums by their peak (their lengths differ by nature), programs by RMS.
    const double level = slot.family == 16 ? l.peak : l.rms;
    const double tolerance = slot.family == 16 ? 13.0 : 6.0;
    EXPECT_NEAR(level, median[slot.family], tolerance) << slot.what;
  }
}

}  // namespace
}  // namespace data_test
