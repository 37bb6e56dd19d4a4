#pragma once
// The title's big letters, drawn as polygons so any size and slant stays
// clean.
#include <string>

#include "tools/picgen/raster.h"

namespace picgen {

// Letters on a grid 12 units high; `unit` pixels a unit, `slant` pixels of
// shift to the right per pixel of height above the baseline.
struct Lettering {
  float x = 0, y = 0;  // top-left of the first letter
  float unit = 2;
  float slant = 0;
  float spacing = 1;  // units between letters
  float space = 4;    // units of a blank
};

// Width in pixels (without the slant).
float letteringWidth(const std::string& text, const Lettering& style);
// Sets the pixels the text covers; letters other than those of the title's
// words are skipped.
void drawLettering(Mask& mask, const std::string& text, const Lettering& style);

}  // namespace picgen
