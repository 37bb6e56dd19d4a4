// The BLASTER variable: any text gives a card type of 1-9 with its mixer
// chip, and never stops the program.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "music/music.h"
#include "platform/dos/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::powerOn(fuzz::headlessSettings());
  // An environment value ends at its first zero byte.
  const auto* text = reinterpret_cast<const char*>(data);
  pc::setEnvironmentValue("BLASTER", std::string(text, strnlen(text, size)));
  music::resetModuleState();
  std::int16_t base = 1, irq = 1, dma = 1, highDma = 1, card = 1, midi = 1;
  music::readSoundSettings(base, irq, dma, highDma, card, midi);
  if (card < 1 || card > 9) std::abort();
  const std::int16_t expectedMixer = (card == 1 || card == 3) ? 1 : (card == 2 || card == 4 || card == 5) ? 2 : 3;
  if (music::mixerType != expectedMixer) std::abort();
  if (music::soundError != (card == 1 ? 6 : 0)) std::abort();
  return 0;
}
