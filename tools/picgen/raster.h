#pragma once
// A small indexed-colour raster for drawing the pictures: pixels, boxes,
// lines, filled polygons and discs, ordered dithering, masks and stamps of
// text pixel art. Everything clips to the canvas.
#include <cstdint>
#include <vector>

#include "tools/datakit/blockimage.h"

namespace picgen {

using datakit::IndexedImage;

struct Point {
  float x, y;
};

// A deterministic generator, so every build draws the same picture.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  std::uint32_t next();
  float unit();                       // [0, 1)
  int range(int lo, int hi);          // lo..hi inclusive
  float between(float lo, float hi);  // [lo, hi)

 private:
  std::uint32_t state_;
};

// Bayer 4x4 threshold: true when level (0-16) covers the cell.
bool ditherOn(int x, int y, int level);
// A colour between a and b by t in [0, 1], dithered by position.
std::uint8_t ditherMix(int x, int y, float t, std::uint8_t a, std::uint8_t b);
// A point on a ramp of colours, t in [0, 1], dithered between neighbours.
std::uint8_t ramp(int x, int y, float t, const std::vector<std::uint8_t>& colours);

// Smooth value noise in [0, 1], deterministic in its seed.
float valueNoise(float x, float y, std::uint32_t seed);
float fractalNoise(float x, float y, std::uint32_t seed, int octaves);

class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill = 0);

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < image_.width && y < image_.height; }
  std::uint8_t get(int x, int y) const { return inside(x, y) ? image_.at(x, y) : 0; }
  void set(int x, int y, std::uint8_t c) {
    if (inside(x, y)) image_.at(x, y) = c;
  }

  void fillRect(int x1, int y1, int x2, int y2, std::uint8_t c);  // corners included
  void hline(int x1, int x2, int y, std::uint8_t c);
  void vline(int x, int y1, int y2, std::uint8_t c);
  void line(int x1, int y1, int x2, int y2, std::uint8_t c);
  void polygon(const std::vector<Point>& points, std::uint8_t c);
  void disc(float cx, float cy, float r, std::uint8_t c);
  void ellipse(float cx, float cy, float rx, float ry, std::uint8_t c);
  // Pastes text pixel art; colour 0 of the stamp is transparent.
  void stamp(const IndexedImage& art, int x, int y, bool mirror = false);

  const IndexedImage& image() const { return image_; }

 private:
  IndexedImage image_;
};

// A 0/1 coverage mask, for letters and silhouettes that get outlines and
// shading.
class Mask {
 public:
  Mask(int width, int height) : w_(width), h_(height), bits_(static_cast<std::size_t>(width * height), 0) {}
  int width() const { return w_; }
  int height() const { return h_; }
  bool get(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && bits_[static_cast<std::size_t>(y * w_ + x)];
  }
  void set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) bits_[static_cast<std::size_t>(y * w_ + x)] = on;
  }
  // Pixel centres inside the polygon (even-odd) are set to `on`.
  void polygon(const std::vector<Point>& points, bool on = true);
  Mask grown(int radius) const;  // square dilation
  Mask shifted(int dx, int dy) const;

 private:
  int w_, h_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace picgen
