/*
 * Turns text into filled polygons on a Mask. Both public functions look characters up in one table
 * of outlines, work in grid units and scale to pixels by style.unit. A character missing from the
 * table, lower case included, advances by style.space in both, so measuring and drawing agree.
 */
#include "tools/picgen/letters.h"

#include <map>
#include <vector>

namespace picgen {
namespace {

struct Shape {
  std::vector<Point> points;
  bool on = true;  // false cuts a hole
};

struct Glyph {
  float width;
  // Filled in this order, so a hole must come after the body it is cut from.
  std::vector<Shape> shapes;
};

Shape rect(float x1, float y1, float x2, float y2, bool on = true) {
  return {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, on};
}

// Stems 3 units wide, bars 2.5 high, corners chamfered for a machined look.
const std::map<char, Glyph>& glyphs() {
  // Built once, on the first call. N is three overlapping shapes because each is filled
  // separately; inside one polygon the even-odd rule could cancel the overlaps.
  static const std::map<char, Glyph> g = {
      {'N', {10, {rect(0, 0, 3, 12), rect(7, 0, 10, 12), {{{0, 0}, {3.2f, 0}, {10, 12}, {6.8f, 12}}}}}},
      {'E', {9, {{{{1, 0}, {9, 0}, {9, 2.5f}, {3, 2.5f}, {3, 4.75f}, {7, 4.75f}, {7, 7.25f}, {3, 7.25f},
                  {3, 9.5f}, {9, 9.5f}, {9, 12}, {1, 12}, {0, 11}, {0, 1}}}}}},
      {'B', {10, {{{{0, 0}, {8, 0}, {10, 2}, {10, 4.5f}, {9, 6}, {10, 7.5f}, {10, 10}, {8, 12}, {0, 12}}},
                  rect(3, 2.5f, 7, 4.75f, false), rect(3, 7.25f, 7, 9.5f, false)}}},
      {'U', {10, {{{{0, 0}, {3, 0}, {3, 9.5f}, {7, 9.5f}, {7, 0}, {10, 0}, {10, 10}, {8, 12}, {2, 12}, {0, 10}}}}}},
      {'L', {9, {{{{0, 0}, {3, 0}, {3, 9.5f}, {9, 9.5f}, {9, 12}, {1, 12}, {0, 11}}}}}},
      {'A', {11, {{{{3.6f, 0}, {7.4f, 0}, {11, 12}, {8, 12}, {7.3f, 9.5f}, {3.7f, 9.5f}, {3, 12}, {0, 12}}},
                  {{{5.5f, 2.8f}, {6.55f, 7}, {4.45f, 7}}, false}}}},
      {'R', {10, {{{{0, 0}, {8, 0}, {10, 2}, {10, 5.25f}, {8.4f, 7}, {10, 12}, {6.8f, 12}, {5.4f, 7.25f},
                   {3, 7.25f}, {3, 12}, {0, 12}}},
                  rect(3, 2.5f, 7, 4.75f, false)}}},
  };
  return g;
}

}  // namespace

float letteringWidth(const std::string& text, const Lettering& style) {
  float units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto it = glyphs().find(text[i]);
    units += it == glyphs().end() ? style.space : it->second.width;
    // No gap follows the last letter: with the default style "BE" is 10 + 1 + 9 = 20 units, or 40
    // pixels.
    if (i + 1 < text.size()) units += style.spacing;
  }
  return units * style.unit;
}

void drawLettering(Mask& mask, const std::string& text, const Lettering& style) {
  float pen = 0;
  const float height = 12 * style.unit;
  for (char c : text) {
    const auto it = glyphs().find(c);
    if (it == glyphs().end()) {
      pen += style.space + style.spacing;
      continue;
    }
    for (const Shape& shape : it->second.shapes) {
      std::vector<Point> pts;
      for (const Point& p : shape.points) {
        const float px = style.x + (pen + p.x) * style.unit;
        const float py = style.y + p.y * style.unit;
        // The shift grows with height above the baseline: at unit 2 and slant 0.25 a letter's top
        // moves 24 * 0.25 = 6 pixels right and its foot stays put.
        pts.push_back({px + (style.y + height - py) * style.slant, py});
      }
      mask.polygon(pts, shape.on);
    }
    pen += it->second.width + style.spacing;
  }
}

}  // namespace picgen
