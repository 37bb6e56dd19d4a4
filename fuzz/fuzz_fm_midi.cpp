// A MIDI file through the music module and the FM driver on the card's
// OPL3 (sequencer, voice allocation, the chip).
#include "formats/fm_bank.h"
#include "fuzz/midi_tune.h"

namespace {

// Two- and four-operator patches, so every path of the allocator is open.
void writeBank() {
  formats::FmBank bank;
  formats::FmPatch two;
  two.op[0] = formats::FmOperator{0x21, 0x20, 0xF2, 0x25, 1};
  two.op[1] = formats::FmOperator{0x21, 0x00, 0xF2, 0x25, 0};
  formats::FmPatch four = two;
  four.fourOp = true;
  four.connection = {0x01, 0x01};
  four.op[2] = two.op[0];
  four.op[3] = two.op[1];
  for (int f = 0; f < 16; ++f) bank.family[f] = f % 2 ? four : two;
  for (int d = 35; d < 82; d += 2) bank.drum[d] = two;
  const auto bytes = formats::encodeFmBank(bank);
  fuzz::writeFile(formats::kFmBankFile, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startTuneFuzzer(pc::sound::DriverSound::opl3, "fuzz_fm_midi", writeBank);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::runTune(data, size);
  return 0;
}
