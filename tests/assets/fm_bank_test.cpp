// The shipped FM instrument bank: complete, sound in every patch, and the
// shipped tune's instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "formats/fm_bank.h"
#include "formats/fm_bank_text.h"
#include "formats/midi_file.h"
#include "tools/fmaudition/audition.h"

namespace data_test {
namespace {

using formats::FmBank;

// A missing file gives an empty vector, which the tests of the shipped bank take as a sign to
// skip.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShippedFmBank, HasAPatchForEveryInstrumentOfTheTune) {
  const auto bank = bytesOf(std::filesystem::path(PC_GAME_DIR) / "FMBANK.DAT");
  const auto tune = bytesOf(std::filesystem::path(PC_GAME_DIR) / "MENUMUSA.MID");
  if (bank.empty() || tune.empty()) GTEST_SKIP() << "the game directory is not laid out";
  std::string problem;
  const auto decoded = formats::decodeFmBank(bank.data(), bank.size(), problem);
  ASSERT_TRUE(decoded) << problem;
  std::set<int> programs, drums;
  const auto midi = formats::readMidiTracks(tune.data(), tune.size());
  ASSERT_TRUE(midi);
  for (const formats::MidiTrack& t : midi->tracks)
    for (const formats::MidiTrackEvent& e : t.events) {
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
  formats::FmBankNames names;
  formats::FmBank fromText, fromFile;
  bool present = false;
};

const Shipped& shipped() {
  static const Shipped s = [] {
    Shipped out;
    const auto text = bytesOf(std::filesystem::path(PC_SOURCE_DIR) / "assets/music/fmbank.txt");
    const auto file = bytesOf(std::filesystem::path(PC_GAME_DIR) / "FMBANK.DAT");
    if (text.empty() || file.empty()) return out;
    out.fromText = formats::parseFmBankText(std::string(text.begin(), text.end()), "fmbank.txt", &out.names);
    std::string problem;
    if (auto decoded = formats::decodeFmBank(file.data(), file.size(), problem)) out.fromFile = *decoded;
    out.present = true;
    return out;
  }();
  return s;
}

// Every patch of the bank with what to call it in a message.
std::vector<std::pair<std::string, const formats::FmPatch*>> everyPatch(const formats::FmBank& bank) {
  std::vector<std::pair<std::string, const formats::FmPatch*>> out;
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
    for (int k = ops; k < 4; ++k) EXPECT_EQ(p->op[k], formats::FmOperator{}) << what << " op" << k + 1;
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
      const formats::FmOperator& o = p->op[k];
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
  // Groups the measured levels by the slot's family; 16, one past the melodic families, stands for
  // the drums.
  std::map<int, std::vector<double>> family;
  std::vector<fmaudition::Level> levels;
  for (const fmaudition::Slot& slot : plan.slots) {
    levels.push_back(fmaudition::measure(samples, slot));
    family[slot.family].push_back(slot.family == 16 ? levels.back().peak : levels.back().rms);
  }
  std::map<int, double> median;
  for (auto& [f, v] : family) {
    std::sort(v.begin(), v.end());
    // Needs the sort above. With an even count this takes the upper of the two middle values: the
    // fifth of eight. A median keeps one odd patch from moving the level that its neighbours are
    // held to.
    median[f] = v[v.size() / 2];
  }
  for (std::size_t i = 0; i < plan.slots.size(); ++i) {
    const fmaudition::Slot& slot = plan.slots[i];
    const fmaudition::Level& l = levels[i];
    // Levels are in dB, so a peak below -40 is treated as silence.
    EXPECT_GT(l.peak, -40.0) << slot.what << " is silent";
    EXPECT_EQ(l.clipped, 0) << slot.what;
    // Drums by their peak (their lengths differ by nature), programs by RMS.
    const double level = slot.family == 16 ? l.peak : l.rms;
    // Drums may stray 13 dB from their median and programs 6 dB, since drums differ more among
    // themselves.
    const double tolerance = slot.family == 16 ? 13.0 : 6.0;
    EXPECT_NEAR(level, median[slot.family], tolerance) << slot.what;
  }
}

}  // namespace
}  // namespace data_test
