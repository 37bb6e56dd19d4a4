// The FM instrument bank's two formats: the text source and the bank file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fm_bank.h"
#include "formats/fm_bank_text.h"

namespace {

// Checks the FM instrument bank in both of its forms: text is parsed into a bank, compared with
// the expected register bytes, then encoded and decoded again to get an equal bank. Most texts are
// completed by a helper that appends small family patches of four lines each, from a chosen number
// up to 16, so that a test can write the earlier ones itself. Two tables then feed faulty text to
// the parser and faulty bytes to the decoder, and compare the exact wording of each complaint.
std::string families(int from = 1) {
  std::string s;
  for (int f = from; f <= 16; ++f)
    s += "family " + std::to_string(f) + "\n  voice 2op connection fm\n  op1 level 63\n  op2\n";
  return s;
}

TEST(FmBankText, SettingsBecomeTheChipsRegisters) {
  const formats::FmBank bank = formats::parseFmBankText(
      "program 81 \"Lead\"  # a comment\n"
      "  voice 4op connection fm-am feedback 3\n"
      "  transpose -12\n"
      "  op1 mult 1 level 30 attack 15 decay 2 sustain 3 release 7 sustained yes wave 1\n"
      "  op2 mult 2 level 0 ksl 1 tremolo yes vibrato yes ksr yes wave 6\n"
      "  op3 level 63\n  op4\n"
      "drum 36\n  note 28\n  voice 2op connection am feedback 7\n  op1 mult 15\n  op2 mult 0\n" +
          families(),
      "bank.txt");
  // Programs count from 1 in the text and from 0 in the bank, so program 81 sits at index 80; drum
  // numbers are not shifted. The ASSERT ends the test before an absent patch could be
  // dereferenced.
  ASSERT_TRUE(bank.program[80]);
  const auto& lead = *bank.program[80];
  EXPECT_TRUE(lead.fourOp);
  EXPECT_EQ(lead.transpose, -12);
  // Feedback sits above the connection bit: 3 << 1 | 0 is 0x06, and the drum's feedback 7 with am
  // is 7 << 1 | 1 = 0x0F.
  EXPECT_EQ(lead.connection[0], 0x06);  // feedback 3, first pair fm
  EXPECT_EQ(lead.connection[1], 0x01);  // second pair am
  // 0x21 is sustained (0x20) plus mult 1, 0xF2 packs attack 15 over decay 2, and 0x37 packs
  // sustain 3 over release 7.
  EXPECT_EQ(lead.op[0], (formats::FmOperator{0x21, 30, 0xF2, 0x37, 1}));
  // 0xD2 is tremolo 0x80, vibrato 0x40, ksr 0x10 and mult 2. The text gives op2 no envelope, so
  // 0xF0 and 0x0F are the defaults: attack 15, decay 0, sustain 0, release 15.
  EXPECT_EQ(lead.op[1], (formats::FmOperator{0xD2, 0x40, 0xF0, 0x0F, 6}));
  EXPECT_EQ(lead.op[2].level, 63);
  ASSERT_TRUE(bank.drum[36]);
  EXPECT_EQ(bank.drum[36]->note, 28);
  EXPECT_EQ(bank.drum[36]->connection[0], 0x0F);
  // The names are the source's, without their quotes.
  formats::FmBankNames names;
  formats::parseFmBankText("program 81 \"Lead 1 (square)\"\n  voice 2op\n  op1\n  op2\n" + families(), "b", &names);
  EXPECT_EQ(names.program[80], "Lead 1 (square)");
  EXPECT_EQ(names.program[79], "");
  // Programs without a patch play their family's.
  EXPECT_EQ(formats::melodicPatch(bank, 80), &*bank.program[80]);
  // A family serves eight programs, so index 81 / 8 = 10. Equal addresses mean the result points
  // into the bank and is good only while the bank lives.
  EXPECT_EQ(formats::melodicPatch(bank, 81), &*bank.family[10]);
  // Families are a fallback, not a need: without one, a program of its own
  // or nothing.
  const formats::FmBank lone = formats::parseFmBankText("program 81\n  voice 2op\n  op1\n  op2\n", "b");
  EXPECT_EQ(formats::melodicPatch(lone, 80), &*lone.program[80]);
  EXPECT_EQ(formats::melodicPatch(lone, 81), nullptr);
  const std::vector<std::uint8_t> loneFile = formats::encodeFmBank(lone);
  std::string loneProblem;
  EXPECT_EQ(formats::decodeFmBank(loneFile.data(), loneFile.size(), loneProblem), lone) << loneProblem;
  // And the file holds the same bank.
  std::string problem;
  const std::vector<std::uint8_t> file = formats::encodeFmBank(bank);
  EXPECT_EQ(formats::decodeFmBank(file.data(), file.size(), problem), bank) << problem;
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
    // Stays empty when the parser throws nothing, so wrongly accepted text fails the comparison
    // too.
    std::string message;
    try {
      formats::parseFmBankText(c.text, "bank.txt");
    } catch (const formats::FmBankTextError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.text.substr(0, 40);
  }
}

TEST(FmBankFile, ABrokenFileIsRefusedWithItsReason) {
  const std::vector<std::uint8_t> good = formats::encodeFmBank(formats::parseFmBankText(families(), "b"));
  // Changes a copy, so each patched case differs from the good file in a single byte.
  auto patched = [&](std::size_t at, std::uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string problem;
  };
  // Ten header bytes and 16 patches of 26 make 426, so one byte less gives 425. In a patch, bytes
  // 0 to 2 are kind, number and flags, and the operators start at byte 6 with the wave as fifth
  // byte. Family numbers are stored from 0, so 16 is out of range.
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
    EXPECT_FALSE(formats::decodeFmBank(c.bytes.data(), c.bytes.size(), problem));
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
