// spritec [--max W H] in.txt out
// Compiles text pixel art into a sprite block-image file. --max refuses a
// sprite larger than the box the game draws it in.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/datakit/blockimage.h"
#include "tools/datakit/spritetext.h"

namespace {

int usage() {
  std::fputs("usage: spritec [--max W H] in.txt out\n", stderr);
  return 2;
}

// Accepts a whole decimal number from 1 to 320 and leaves value untouched otherwise. Trailing
// characters fail the end check, as in "12x"; an empty string parses as 0 and fails the range
// check, as does an overflowing number, which strtol clamps.
bool parseSize(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 1 || v > 320) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int maxWidth = 0, maxHeight = 0;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // With fewer than two arguments after it, --max falls through to the option branch below and
    // ends in the usage message.
    if (arg == "--max" && i + 2 < argc) {
      if (!parseSize(argv[i + 1], maxWidth) || !parseSize(argv[i + 2], maxHeight)) return usage();
      i += 2;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (in.empty()) {
      in = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      return usage();
    }
  }
  if (in.empty() || out.empty()) return usage();
  try {
    const auto bytes = datakit::readFileBytes(in);
    const datakit::IndexedImage sprite = datakit::parseSpriteText(std::string(bytes.begin(), bytes.end()), in);
    // A maxWidth of 0 means no limit was given; parseSize never yields 0, so testing one of the
    // pair is enough. A sprite exactly the size of the box passes, and a refused one throws before
    // the output is written.
    if (maxWidth > 0 && (sprite.width > maxWidth || sprite.height > maxHeight)) {
      throw datakit::DataError(in + ": sprite is " + std::to_string(sprite.width) + "x" +
                               std::to_string(sprite.height) + ", its box is at most " + std::to_string(maxWidth) +
                               "x" + std::to_string(maxHeight));
    }
    datakit::writeBlockImageFile(out, datakit::spriteBlock(sprite));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "spritec: %s\n", e.what());
    return 1;
  }
  return 0;
}
