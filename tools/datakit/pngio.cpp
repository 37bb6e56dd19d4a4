/*
 * Reads and writes PNG files through libpng's simplified png_image interface. readPng yields RGBA
 * bytes in the layout mapToPalette expects, while writePng enlarges an indexed picture with
 * scaleUp if asked and stores its indices beside a colour map. Failures are thrown as DataError.
 */
#include "tools/datakit/pngio.h"

#include <png.h>

#include <cstring>

namespace datakit {

RgbaImage readPng(const std::string& path) {
  png_image png;
  // libpng needs the struct zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw DataError(path + ": not a readable PNG (" + png.message + ")");
  }
  // Must be set between the two read calls: the first fills in the size from the file's header,
  // the second converts the pixels to this format.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // Checked before the buffer is allocated, which limits it to 4096 * 4096 * 4 bytes, or 64 MiB.
  // The read is abandoned here, so its state has to be freed by hand.
  if (png.width > 4096 || png.height > 4096) {
    png_image_free(&png);
    throw DataError(path + ": " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                    " is far larger than any picture of the game");
  }
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    throw DataError(path + ": PNG data unreadable (" + message + ")");
  }
  return image;
}

IndexedImage scaleUp(const IndexedImage& image, int scale) {
  if (scale < 1 || scale > 16) throw DataError("scale must be 1 to 16");
  IndexedImage big(image.width * scale, image.height * scale);
  for (int y = 0; y < big.height; ++y) {
    // Integer division picks the source pixel: at scale 3, columns 0 to 2 read column 0 and
    // columns 3 to 5 read column 1.
    for (int x = 0; x < big.width; ++x) big.at(x, y) = image.at(x / scale, y / scale);
  }
  return big;
}

void writePng(const std::string& path, const IndexedImage& source, const Palette& palette, int scale) {
  const IndexedImage image = scale == 1 ? source : scaleUp(source, scale);
  std::vector<std::uint8_t> colourMap(256 * 3);
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb8 c = toRgb8(palette[i]);
    std::copy(c.begin(), c.end(), colourMap.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 256;
  // Made in memory, then written as every tool writes a file.
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> bytes;
  // This macro only finds the size needed and takes the struct and size without an ampersand. A
  // row stride of 0 means the rows are packed without gaps.
  bool ok = png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, colourMap.data()) != 0;
  if (ok) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, colourMap.data()) != 0;
  }
  if (!ok) throw DataError(path + ": cannot write PNG (" + std::string(png.message) + ")");
  // The second call has set size to the bytes really written, so any excess is cut off.
  bytes.resize(size);
  writeFileBytes(path, bytes);
}

}  // namespace datakit
