// Draws the game's 32x32 desktop icon: a small ship against the stars.
#include <iostream>

#include "platform/host/screen_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pc_icon OUT.png\n";
    return 2;
  }
  pc::Image image;
  image.width = image.height = 32;
  image.rgb.assign(32 * 32 * 3, 0);
  auto plot = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t at = static_cast<std::size_t>((y * 32 + x) * 3);
    image.rgb[at] = r;
    image.rgb[at + 1] = g;
    image.rgb[at + 2] = b;
  };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) plot(x, y, 0, 0, static_cast<std::uint8_t>(24 + y));
  }
  const int stars[][2] = {{3, 4}, {27, 2}, {12, 27}, {29, 22}, {6, 18}, {20, 9}, {24, 29}};
  for (const auto& s : stars) plot(s[0], s[1], 255, 255, 255);
  // The ship: a wedge pointing right, with a cockpit and an exhaust flame.
  for (int x = 6; x <= 25; ++x) {
    int half = (25 - x) / 3;
    for (int y = 16 - half; y <= 16 + half; ++y) plot(x, y, 170, 170, 190);
  }
  for (int x = 15; x <= 19; ++x) plot(x, 15, 80, 200, 255);
  for (int y = 12; y <= 20; ++y) plot(4, y, 255, 160, 0);
  for (int y = 14; y <= 18; ++y) plot(5, y, 255, 230, 80);
  std::string error;
  if (!pc::writePng(argv[1], image, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}
