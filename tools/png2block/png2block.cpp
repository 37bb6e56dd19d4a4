// png2block [--picture | --sprite] in.png out
// A 320x200 PNG becomes a whole-screen picture unless --sprite is given;
// any other size becomes a sprite. Colours go to the nearest default-palette
// entry (lowest index on ties); transparent pixels become colour 0.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/datakit/blockimage.h"
#include "tools/datakit/palette.h"
#include "tools/datakit/pngio.h"

namespace {

int usage() {
  std::fputs("usage: png2block [--picture | --sprite] in.png out\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  enum class Kind { Auto, Picture, Sprite } kind = Kind::Auto;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--picture") {
      kind = Kind::Picture;
    } else if (arg == "--sprite") {
      kind = Kind::Sprite;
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
    const datakit::RgbaImage png = datakit::readPng(in);
    const datakit::IndexedImage image =
        datakit::mapToPalette(png.width, png.height, png.rgba, datakit::defaultPalette());
    const bool picture = kind == Kind::Picture ||
                         (kind == Kind::Auto && png.width == datakit::kPictureWidth &&
                          png.height == datakit::kPictureHeight);
    datakit::writeBlockImageFile(out, picture ? datakit::pictureBlock(image) : datakit::spriteBlock(image));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "png2block: %s\n", e.what());
    return 1;
  }
  return 0;
}
