/*
 * Converts an instrument bank to and from a flat byte image, a header followed by fixed-size
 * records, and picks the patch a melodic program plays with. Writer and reader share the layout
 * constants but spell out the byte offsets separately, so a change to the record has to be made in
 * both. Reading stops at the first bad record and then yields no bank.
 */
#include "formats/fm_bank.h"

#include <cstring>

namespace formats {
namespace {

// "FMBANK", format 1, a spare byte; then a 16-bit count of patches.
constexpr char kMagic[6] = {'F', 'M', 'B', 'A', 'N', 'K'};
constexpr std::uint8_t kFormat = 1;
constexpr std::size_t kHeader = 10;
// Six leading bytes (kind, number, four-operator flag, note or transpose, two connection bytes)
// and four operators of five bytes: 6 + 4 * 5 = 26.
constexpr std::size_t kRecord = 26;

enum Kind : std::uint8_t { kProgram = 0, kFamily = 1, kDrum = 2 };

// All four operators are written even for a two-operator patch, which keeps records the same size.
// The fourth byte depends on the kind: a transpose of -12 is stored as 244 and comes back through
// int8_t.
void put(std::vector<std::uint8_t>& out, Kind kind, int number, const FmPatch& p) {
  out.push_back(kind);
  out.push_back(static_cast<std::uint8_t>(number));
  out.push_back(p.fourOp ? 1 : 0);
  out.push_back(kind == kDrum ? p.note : static_cast<std::uint8_t>(p.transpose));
  out.push_back(p.connection[0]);
  out.push_back(p.connection[1]);
  for (const FmOperator& o : p.op)
    for (std::uint8_t b : {o.character, o.level, o.attackDecay, o.sustainRelease, o.wave}) out.push_back(b);
}

}  // namespace

// The result points into `bank`, so it holds only while that slot does. Program 40 without its own
// patch falls back to family 40 / 8 = 5; null means both slots are empty.
const FmPatch* melodicPatch(const FmBank& bank, int program) {
  program &= 0x7F;
  if (bank.program[program]) return &*bank.program[program];
  const auto& family = bank.family[program / 8];
  return family ? &*family : nullptr;
}

std::vector<std::uint8_t> encodeFmBank(const FmBank& bank) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 6);
  out.push_back(kFormat);
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  int count = 0;
  for (int i = 0; i < 128; ++i)
    if (bank.program[i]) put(out, kProgram, i, *bank.program[i]), ++count;
  for (int i = 0; i < 16; ++i)
    if (bank.family[i]) put(out, kFamily, i, *bank.family[i]), ++count;
  for (int i = 0; i < 128; ++i)
    if (bank.drum[i]) put(out, kDrum, i, *bank.drum[i]), ++count;
  // Fills in the two bytes reserved above, low byte first: 272 patches give 16 and 1.
  out[8] = static_cast<std::uint8_t>(count);
  out[9] = static_cast<std::uint8_t>(count >> 8);
  return out;
}

std::optional<FmBank> decodeFmBank(const std::uint8_t* data, std::size_t size, std::string& problem) {
  if (size < kHeader || std::memcmp(data, kMagic, 6) != 0) return problem = "not an FM bank", std::nullopt;
  if (data[6] != kFormat) return problem = "unknown bank format " + std::to_string(data[6]), std::nullopt;
  const std::size_t count = data[8] | (data[9] << 8);
  // An exact match keeps every record read below inside the data: two patches need 10 + 2 * 26 =
  // 62 bytes.
  if (size != kHeader + count * kRecord)
    return problem = "bank of " + std::to_string(count) + " patches is " + std::to_string(size) + " bytes long",
           std::nullopt;
  FmBank bank;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = data + kHeader + i * kRecord;
    const std::string where = "patch " + std::to_string(i + 1);
    if (r[2] > 1) return problem = where + ": bad flags", std::nullopt;
    FmPatch p;
    p.fourOp = r[2] == 1;
    p.connection = {r[4], r[5]};
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* o = r + 6 + 5 * k;
      p.op[k] = FmOperator{o[0], o[1], o[2], o[3], o[4]};
      if (o[4] > 7) return problem = where + ": wave above 7", std::nullopt;
    }
    // Stays null for an unknown kind or a number out of range, so one test after the switch
    // refuses them all.
    std::optional<FmPatch>* slot = nullptr;
    switch (r[0]) {
      case kProgram:
        if (r[1] < 128) slot = &bank.program[r[1]];
        p.transpose = static_cast<std::int8_t>(r[3]);
        break;
      case kFamily:
        if (r[1] < 16) slot = &bank.family[r[1]];
        p.transpose = static_cast<std::int8_t>(r[3]);
        break;
      case kDrum:
        if (r[1] < 128 && r[3] < 128) slot = &bank.drum[r[1]];
        p.note = r[3];
        break;
      default:
        break;
    }
    if (!slot) return problem = where + ": bad kind or number", std::nullopt;
    if (*slot) return problem = where + ": given twice", std::nullopt;
    *slot = p;
  }
  // Family patches are only a fallback: a program with neither is silent.
  if (count == 0) return problem = "holds no patch", std::nullopt;
  return bank;
}

}  // namespace formats
