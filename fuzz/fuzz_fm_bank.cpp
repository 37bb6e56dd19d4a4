// The FM driver's bank file: sb122old loads it (or refuses it with its
// reason) and plays a short tune of every kind of note with it.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/dos/process.h"
#include "platform/sound/audio.h"
#include "platform/sound/card.h"
#include "platform/sound/fm_driver.h"
#include "platform/sound/audio.h"

namespace {

pc::NullSink sink;

// Notes of all programs' families and all drums, four at a time, bent.
std::vector<std::uint8_t> tune() {
  std::vector<std::uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  for (int i = 0; i < 40; ++i) {
    const auto ch = static_cast<std::uint8_t>(i % 3 == 2 ? 9 : i % 3);
    const auto key = static_cast<std::uint8_t>(30 + i);
    for (std::uint8_t b : {std::uint8_t{0}, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(i * 3 % 128),
                           std::uint8_t{0}, static_cast<std::uint8_t>(0xE0 | ch), std::uint8_t{0}, static_cast<std::uint8_t>(i * 3 % 128),
                           std::uint8_t{0}, static_cast<std::uint8_t>(0x90 | ch), key, std::uint8_t{100},
                           std::uint8_t{20}, static_cast<std::uint8_t>(0x80 | ch), key, std::uint8_t{0}})
      t.push_back(b);
  }
  for (int b : {0x00, 0xFF, 0x2F, 0x00}) t.push_back(static_cast<std::uint8_t>(b));
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(t.size());
  for (int shift : {24, 16, 8, 0}) f.push_back(static_cast<std::uint8_t>(n >> shift));
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile(formats::kFmBankFile, data, size);
  pc::Settings s = fuzz::headlessSettings();
  s.audio = true;
  pc::powerOn(s);
  pc::setAudioSink(&sink);
  std::string problem;
  if (pc::sound::loadResidentDrivers(pc::sound::DriverSound::opl3, &problem)) {
    pc::sound::FmDriver driver;  // the same code, driven directly
    std::string why;
    const auto bank = formats::decodeFmBank(data, size, why);
    if (!bank) std::abort();  // the loader took a bank that does not decode
    pc::sound::unloadResidentDrivers();
    driver.open(*bank);
    if (!driver.load(tune()) || !driver.play()) std::abort();
    for (int i = 1; i <= 70; ++i) pc::advanceAudio(pc::refreshTime(static_cast<std::uint64_t>(i)));
    driver.close();
  } else if (problem.empty()) {
    std::abort();  // refused without a reason
  }
  pc::setAudioSink(nullptr);
  pc::powerOff();
  return 0;
}
