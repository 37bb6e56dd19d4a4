#pragma once
// The three full-screen pictures. Hand-drawn parts (the ship, signs) come
// as text pixel art from the art directory; the rest is drawn here.
#include <string>

#include "tools/datakit/blockimage.h"

namespace picgen {

// Loads "<dir>/<name>.txt" as text pixel art.
datakit::IndexedImage loadArt(const std::string& dir, const std::string& name);

datakit::IndexedImage drawTitlePicture(const std::string& artDir);  // alku2.joo
datakit::IndexedImage drawBasePicture(const std::string& artDir);   // base.joo
datakit::IndexedImage drawWreckPicture(const std::string& artDir);  // rip.joo

}  // namespace picgen
