#pragma once
// The screen as shown: mode 13 through the palette (6-bit values widened
// by formats/palette_step.h), mode 0 as its text cells in the 8x8 font, the
// modes that are never drawn in as black.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/video.h"

namespace pc {

// Mode 0 as shown: its 80 x 25 cells in the 8x8 font, glyph pixels in the
// text mode's light grey on black.
inline constexpr int kTextImageWidth = 640;
inline constexpr std::uint8_t kTextGrey = 170;
// The text cells as kTextImageWidth x kScreenHeight bytes: 1 where a glyph
// is, 0 elsewhere.
void drawTextCells(const ScreenState& screen, std::vector<std::uint8_t>& out);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows from the top
};

Image renderScreen(const ScreenState& screen);
class OutputFile;
// Writes an 8-bit RGB PNG as a host output (output_file.h); false (with a
// message) when it cannot. The first form tells its failures itself.
bool writePng(OutputFile& file, const Image& image);
bool writePng(const std::string& path, const Image& image, std::string& error);

}  // namespace pc
