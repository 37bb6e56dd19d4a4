// block2png [--scale N] in out.png
// block2png [--scale N] --strip out.png in1 in2 ...
// Shows a block image in the default palette. A block saved from the screen
// segment is a picture; any other is read as a sprite array. The strip puts
// sprites side by side on dark grey, each on its own black rectangle, so
// their sizes show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tools/datakit/blockimage.h"
#include "tools/datakit/palette.h"
#include "tools/datakit/pngio.h"

namespace {

constexpr std::uint8_t kStripBackground = 8;
constexpr int kStripGap = 3;

int usage() {
  std::fputs("usage: block2png [--scale N] in out.png\n"
             "       block2png [--scale N] --strip out.png in1 in2 ...\n",
             stderr);
  return 2;
}

datakit::IndexedImage load(const std::string& path) {
  const datakit::BlockImage block = datakit::readBlockImageFile(path);
  if (block.segment == datakit::kScreenSegment || !datakit::looksLikeSprite(block)) {
    return datakit::pictureFromBlock(block, path);
  }
  return datakit::spriteFromBlock(block, path);
}

datakit::IndexedImage strip(const std::vector<datakit::IndexedImage>& sprites) {
  int width = kStripGap, height = 0;
  for (const auto& s : sprites) {
    width += s.width + kStripGap;
    height = std::max(height, s.height);
  }
  datakit::IndexedImage out(width, height + 2 * kStripGap, kStripBackground);
  int x0 = kStripGap;
  for (const auto& s : sprites) {
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) out.at(x0 + x, kStripGap + y) = s.at(x, y);
    }
    x0 += s.width + kStripGap;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  bool stripMode = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || v < 1 || v > 16) {
        std::fputs("block2png: --scale takes a whole number from 1 to 16\n", stderr);
        return 2;
      }
      scale = static_cast<int>(v);
    } else if (arg == "--strip") {
      stripMode = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (stripMode ? paths.size() < 2 : paths.size() != 2) return usage();
  try {
    if (stripMode) {
      std::vector<datakit::IndexedImage> sprites;
      for (std::size_t i = 1; i < paths.size(); ++i) sprites.push_back(load(paths[i]));
      datakit::writePng(paths[0], strip(sprites), datakit::defaultPalette(), scale);
    } else {
      datakit::writePng(paths[1], load(paths[0]), datakit::defaultPalette(), scale);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "block2png: %s\n", e.what());
    return 1;
  }
  return 0;
}
