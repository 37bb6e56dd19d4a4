// picgen <alku2|base|rip> art-dir out
// Draws one of the full-screen pictures and writes it as a block image.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/datakit/blockimage.h"
#include "tools/datakit/spritetext.h"
#include "tools/picgen/scenes.h"

namespace picgen {
// Reads dir/name.txt as sprite text. It sits outside any anonymous namespace because scene code in
// other files calls it, as drawWreckPicture does for "hero".
datakit::IndexedImage loadArt(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".txt";
  const auto bytes = datakit::readFileBytes(path);
  return datakit::parseSpriteText(std::string(bytes.begin(), bytes.end()), path);
}
}  // namespace picgen

int main(int argc, char** argv) {
  // argc counts the program name, so 4 means three arguments. Exit status 2 marks wrong usage, 1 a
  // failure during the work.
  if (argc != 4) {
    std::fputs("usage: picgen <alku2|base|rip> art-dir out\n", stderr);
    return 2;
  }
  const std::string which = argv[1], dir = argv[2], out = argv[3];
  try {
    datakit::IndexedImage picture;
    if (which == "alku2") {
      picture = picgen::drawTitlePicture(dir);
    } else if (which == "base") {
      picture = picgen::drawBasePicture(dir);
    } else if (which == "rip") {
      picture = picgen::drawWreckPicture(dir);
    } else {
      throw datakit::DataError("no picture named '" + which + "' (alku2, base or rip)");
    }
    // Reached only once the picture is complete, so an exception while drawing leaves the output
    // unwritten.
    datakit::writeBlockImageFile(out, datakit::pictureBlock(picture));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "picgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
