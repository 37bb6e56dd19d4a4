// Draws the desktop icons from the game's own ship sprite: at each size the
// first ship given, enlarged by whole pixels (never blurred), or where it
// is too large for one pixel a pixel its pixels picked to fit, centred
// against a field of stars.
//   pc_icon OUT_DIR SIZE... -- SHIP.txt...
// writes OUT_DIR/SIZExSIZE/apps/nebula-run.png.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/datakit/palette.h"
#include "tools/datakit/pngio.h"
#include "tools/datakit/spritetext.h"

namespace {

constexpr std::uint8_t kSpace = 0;  // black, as behind the play
constexpr std::uint8_t kBright = 15;
constexpr std::uint8_t kDim = 7;

datakit::IndexedImage readShip(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw datakit::DataError(path + ": cannot open");
  std::stringstream text;
  text << in.rdbuf();
  return datakit::parseSpriteText(text.str(), path);
}

datakit::IndexedImage drawIcon(int size, const std::vector<datakit::IndexedImage>& ships) {
  // One pixel of the icon's own margin at every size. The first ship at
  // every size: where not even one pixel a pixel fits, its pixels are
  // picked to fit (the same ship, its colours, fewer pixels).
  const int room = size - 2;
  datakit::IndexedImage shrunk(1, 1, 0);
  const datakit::IndexedImage* ship = &ships.front();
  int scale = std::min(room / ship->width, room / ship->height);
  if (scale < 1) {
    const int width = std::max(1, ship->width * room / std::max(ship->width, ship->height));
    const int height = std::max(1, ship->height * room / std::max(ship->width, ship->height));
    shrunk = datakit::IndexedImage(width, height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        shrunk.at(x, y) = ship->at((2 * x + 1) * ship->width / (2 * width), (2 * y + 1) * ship->height / (2 * height));
    ship = &shrunk;
    scale = 1;
  }
  datakit::IndexedImage icon(size, size, kSpace);
  // Stars at fixed fractions of the icon, half a ship's pixel each.
  const int dot = std::max(1, scale / 2);
  const int stars[][3] = {{6, 9, kBright}, {80, 5, kDim}, {35, 84, kBright}, {90, 70, kDim},
                          {15, 62, kDim},  {62, 22, kBright}, {72, 92, kBright}};
  for (const auto& star : stars) {
    const int x0 = star[0] * (size - dot) / 100;
    const int y0 = star[1] * (size - dot) / 100;
    for (int y = y0; y < y0 + dot; ++y)
      for (int x = x0; x < x0 + dot; ++x) icon.at(x, y) = static_cast<std::uint8_t>(star[2]);
  }
  const int left = (size - ship->width * scale) / 2;
  const int top = (size - ship->height * scale) / 2;
  for (int y = 0; y < ship->height * scale; ++y) {
    for (int x = 0; x < ship->width * scale; ++x) {
      const std::uint8_t colour = ship->at(x / scale, y / scale);
      if (colour != 0) icon.at(left + x, top + y) = colour;  // the sprite's 0 is see-through
    }
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto split = std::find(args.begin(), args.end(), "--");
  if (args.size() < 4 || split == args.end() || split == args.begin() + 1 || split + 1 == args.end()) {
    std::cerr << "usage: pc_icon OUT_DIR SIZE... -- SHIP.txt...\n";
    return 2;
  }
  try {
    std::vector<datakit::IndexedImage> ships;
    for (auto it = split + 1; it != args.end(); ++it) ships.push_back(readShip(*it));
    for (auto it = args.begin() + 1; it != split; ++it) {
      const int size = std::stoi(*it);
      if (size < 8 || size > 1024) throw datakit::DataError("icon size " + *it + " is not 8-1024");
      const std::filesystem::path dir = std::filesystem::path(args[0]) / (*it + "x" + *it) / "apps";
      std::filesystem::create_directories(dir);
      datakit::writePng((dir / "nebula-run.png").string(), drawIcon(size, ships), datakit::defaultPalette());
    }
  } catch (const std::exception& error) {
    std::cerr << "pc_icon: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
