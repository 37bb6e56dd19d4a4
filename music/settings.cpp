// Card settings from BLASTER, driver detection, the state reset and texts.
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "music/music.h"
#include "platform/clock.h"
#include "platform/dos/files.h"
#include "platform/vtime.h"

namespace music {

// Holds the module's shared variables, reads the card settings from the BLASTER variable and finds
// the drivers by scanning interrupt vectors. readSoundSettings and detectDrivers return their
// findings through reference parameters, while mixerType and soundError are written straight to
// the shared variables. Both ways of choosing a card, from BLASTER or through setCardType, end in
// deriveMixer, so the mixer follows the card type. The text functions turn the codes into words,
// so errorText has to be called before a later operation replaces soundError.
std::int16_t sbmidiInt = 0;
std::int16_t sbsimInt = 0;
std::int16_t basePort = 0;
std::int16_t irqLine = 0;
std::int16_t dmaChannel = 0;
std::int16_t highDmaChannel = 0;
std::int16_t cardType = 0;
std::int16_t midiPort = 0;
std::int16_t mixerType = 0;
std::int16_t soundError = 0;
std::array<std::int16_t, 8> mixerBits{};
std::uint16_t musicSegment = 0;
float musicStart = 0.0f;
float pausedTime = 0.0f;
std::int32_t heapTaken = 0;
pc::RegisterBlock regs{};

void resetModuleState() {
  // Clears variables only: a DOS block still held in musicSegment is not freed here.
  sbmidiInt = sbsimInt = 0;
  basePort = irqLine = dmaChannel = highDmaChannel = cardType = midiPort = 0;
  mixerType = soundError = 0;
  mixerBits = {};
  musicSegment = 0;
  musicStart = pausedTime = 0.0f;
  heapTaken = 0;
  regs = pc::RegisterBlock{};
}

namespace {

// The number reader's decimal value of a field: blanks anywhere are skipped,
// reading stops at the first character that cannot continue the number.
double decimalValue(const std::string& field) {
  // Spaces do not end a number, so "1 2" reads as 12; a sign after a digit, a second point or a
  // letter does. An empty field gives 0.
  double value = 0.0;
  double scale = 0.0;  // > 0 once past the decimal point
  bool negative = false;
  bool started = false;
  for (char c : field) {
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == '+') && !started) {
      negative = c == '-';
      started = true;
    } else if (c == '.' && scale == 0.0) {
      scale = 0.1;
      started = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      started = true;
      if (scale > 0.0) {
        value += (c - '0') * scale;
        scale /= 10.0;
      } else {
        value = value * 10.0 + (c - '0');
      }
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

std::int16_t decimalReading(const std::string& field) {
  return static_cast<std::int16_t>(std::nearbyint(decimalValue(field)));  // halves to even
}

// The decimal digits of the field read again as hexadecimal: 220 -> 220h.
std::int16_t hexReading(const std::string& field) {
  const int n = decimalReading(field);
  // Only the digits are parsed, so the sign is set aside and put back afterwards. A field of "220"
  // becomes 544, which is 0x220 and can be compared with hexadecimal port numbers.
  const std::string digits = std::to_string(n < 0 ? -n : n);
  const long value = std::stol(digits, nullptr, 16);
  return static_cast<std::int16_t>(n < 0 ? -value : value);
}

// Sets soundError on every path, replacing an earlier error. Types 6 to 8 and any unlisted number
// take the default branch.
void deriveMixer(std::int16_t type) {
  switch (type) {
    case 1:
      mixerType = 1;
      soundError = 6;
      break;
    case 3:
      mixerType = 1;
      soundError = 0;
      break;
    case 2:
    case 4:
    case 5:
      mixerType = 2;
      soundError = 0;
      break;
    default:
      mixerType = 3;
      soundError = 0;
      break;
  }
}

bool namedAt(std::int32_t segment, std::uint16_t offset, const char* name) {
  for (std::uint16_t i = 0; name[i] != '\0'; ++i) {
    pc::statement(1);
    const auto seg = static_cast<std::uint16_t>(segment);
    if (pc::readMemoryByte(seg, static_cast<std::uint16_t>(offset + i)) != static_cast<std::uint8_t>(name[i]))
      return false;
  }
  return true;
}

constexpr int kImageSize = 256;
// Offsets left out of the comparison, so 250 of the 256 bytes must agree.
constexpr std::array<int, 6> kUncompared = {14, 15, 113, 114, 235, 236};

bool imageMatches(const std::string& image, const std::array<std::uint8_t, kImageSize>& code) {
  for (int i = 0; i < kImageSize; ++i) {
    pc::statement(1);
    bool skipped = false;
    for (int u : kUncompared) skipped = skipped || u == i;
    if (!skipped && static_cast<std::uint8_t>(image[static_cast<std::size_t>(i)]) != code[static_cast<std::size_t>(i)])
      return false;
  }
  return true;
}

}  // namespace

void readSoundSettings(std::int16_t& base, std::int16_t& irq, std::int16_t& dma, std::int16_t& highDma,
                       std::int16_t& type, std::int16_t& port) {
  base = irq = dma = highDma = type = port = 0;
  const std::string text = pc::environmentValue("BLASTER");
  // The last character is never a letter: a letter needs a value after it.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    pc::statement(2);
    // Every position is tried as a letter instead of splitting words: "A220 I5 D1 H5 T6" gives
    // base 0x220, irq 5, dma 1, highDma 5 and type 6. A repeated letter overwrites the earlier
    // value.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    auto field = [&](std::size_t width) { return text.substr(i + 1, width); };
    switch (letter) {
      case 'A': base = hexReading(field(3)); break;
      case 'I': irq = decimalReading(field(2)); break;
      case 'D': dma = decimalReading(field(1)); break;
      case 'H': highDma = decimalReading(field(1)); break;
      case 'P': port = hexReading(field(3)); break;
      case 'T': type = decimalReading(field(1)); break;
      default: break;
    }
  }
  // Without a T value the type is worked out from the base port and the high DMA channel: 0x220
  // with H5 gives 6, without H it gives 4, and an empty BLASTER also ends at 4.
  if (type == 0) {
    if (base == 0x210 || base == 0x230)
      type = 1;
    else if (base == 0x250 || base == 0x260)
      type = highDma != 0 ? 6 : 3;
    else
      type = highDma != 0 ? 6 : 4;
  }
  deriveMixer(type);
}

void setCardType(std::int16_t type) {
  // A refused type leaves cardType and mixerType as they were.
  if (type < 1 || type > 8) {
    soundError = 10;
    return;
  }
  cardType = type;
  deriveMixer(type);
}

void getVector(std::int16_t number, std::int32_t& segment, std::int32_t& offset) {
  // DOS function 35h takes the interrupt number in the low byte, so number must stay within 0 to
  // 255; 128 gives 0x3580. The vector comes back in es:bx.
  regs.ax = static_cast<std::uint16_t>(0x3500 + number);
  pc::callInterrupt(0x21, regs);
  segment = regs.es;
  offset = regs.bx;
}

void detectDrivers(std::int16_t& midiInt, std::int16_t& simInt) {
  std::array<std::string, 4> images;
  bool haveImages = false;
  const int file = pc::freeFileNumber();
  pc::openByteFile("DRIVERS.DAT", file);
  const std::int32_t length = pc::fileLength(file);
  if (length == 0) {
    // Opening created it: it did not exist.
    pc::closeFile(file);
    pc::deleteFile("DRIVERS.DAT");
    soundError = 1;
  } else if (length != 4 * kImageSize) {
    pc::closeFile(file);
    soundError = 9;
  } else {
    for (std::string& image : images) {
      image = pc::readBytes(file, kImageSize);
      image.resize(kImageSize, '\0');  // a file cut short since its length was taken
    }
    pc::closeFile(file);
    haveImages = true;
  }

  // A missing file or one of the wrong length only rules out image matching; the search by name
  // still runs, and soundError keeps its 1 or 9.
  midiInt = 0;
  simInt = 0;
  for (std::int16_t n = 128; n <= 255; ++n) {
    pc::statement(3);
    std::int32_t segment = 0;
    std::int32_t offset = 0;
    getVector(n, segment, offset);
    if (segment == 0) continue;
    // The names are looked for at fixed offsets in the handler's segment, whereas the image
    // comparison starts at the handler's own address. The first name match is kept.
    if (midiInt == 0 && namedAt(segment, 0x0000, "SBMIDI")) midiInt = n;
    if (simInt == 0 && namedAt(segment, 0x0103, "SBSIM")) simInt = n;
    if (!haveImages) continue;
    std::array<std::uint8_t, kImageSize> code{};
    for (int i = 0; i < kImageSize; ++i) {
      pc::statement(1);
      code[static_cast<std::size_t>(i)] = pc::readMemoryByte(static_cast<std::uint16_t>(segment),
                                                             static_cast<std::uint16_t>(offset + i));
    }
    bool done = false;
    for (std::size_t k = 0; k < images.size() && !done; ++k) {
      // Image 0 identifies the simInt driver and images 1 to 3 the midiInt one. A match here
      // replaces a number found by name.
      if (imageMatches(images[k], code)) {
        if (k == 0)
          simInt = n;
        else
          midiInt = n;
      }
      done = midiInt != 0 && simInt != 0;
    }
    if (done) break;
  }
  if (haveImages) soundError = 0;
}

std::string errorText() {
  static const std::array<const char*, 12> texts = {
      "NO ERROR",          "FILE DOES NOT EXIST",         "OUT OF MEMORY",
      "NO MIDI FILE PLAYING", "INVALID SBMIDI INTERRUPT", "INVALID SBSIM INTERRUPT",
      "NO MIXER CHIP",     "COULD NOT DETECT SOUND CARD", "FEATURE UNAVAILABLE",
      "FILE IS CORRUPT",   "INVALID SOUND CARD TYPE",     "COULD NOT PLAY MUSIC"};
  if (soundError < 0 || soundError >= static_cast<std::int16_t>(texts.size())) return "UNKNOWN ERROR";
  return texts[static_cast<std::size_t>(soundError)];
}

std::string mixerChipName() {
  // 0 is the value after a reset; deriveMixer sets 1 to 3.
  switch (mixerType) {
    case 0: return "No Mixer Chip Detected";
    case 1: return "CT1335";
    case 2: return "CT1345";
    case 3: return "CT1745";
    default: return "Unknown";
  }
}

std::string cardName(std::int16_t type) {
  // Types 7 and 8 pass setCardType but have no name here.
  switch (type) {
    case 1: return "Sound Blaster 1.0/1.5";
    case 2: return "Sound Blaster Pro";
    case 3: return "Sound Blaster 2.0";
    case 4:
    case 5: return "Sound Blaster Pro 2";
    case 6: return "Sound Blaster 16/32/AWE32/AWE64";
    default: return "Unknown";
  }
}

}  // namespace music
