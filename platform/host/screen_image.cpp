/*
 * Turns a screen state into an RGB image and encodes that as PNG through libpng. Text cells first
 * become a one-byte-per-pixel mask, which renderScreen colours; mode 13 goes through the palette
 * instead. The encoder hands its bytes to an OutputFile by callback, and a failed write jumps back
 * into writePng, which ends the file on failure as on success.
 */
#include "platform/host/screen_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "formats/palette_step.h"
#include "platform/host/output_file.h"
#include "platform/host/host_error.h"
#include "platform/screen/font_data.h"

namespace pc {

void drawTextCells(const ScreenState& screen, std::vector<std::uint8_t>& out) {
  out.assign(static_cast<std::size_t>(kTextImageWidth) * kScreenHeight, 0);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::uint8_t c = screen.textCells[static_cast<std::size_t>(row * 80 + column)];
      for (int y = 0; y < 8; ++y) {
        const std::uint8_t bits = kFont8x8[c][y];
        // Top left of the cell's pixel row y: row 1, column 2, y 3 gives (8 + 3) * 640 + 16 =
        // 7056.
        std::uint8_t* p = &out[static_cast<std::size_t>((row * 8 + y) * kTextImageWidth + column * 8)];
        // The font's high bit is the leftmost pixel, so 0x80 sets p[0] alone.
        for (int x = 0; x < 8; ++x) p[x] = (bits >> (7 - x)) & 1;
      }
    }
  }
}

Image renderScreen(const ScreenState& screen) {
  Image image;
  if (screen.mode == 0) {
    image.width = kTextImageWidth;
    image.height = kScreenHeight;
    std::vector<std::uint8_t> glyphs;
    drawTextCells(screen, glyphs);
    image.rgb.resize(glyphs.size() * 3);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
      image.rgb[i * 3] = image.rgb[i * 3 + 1] = image.rgb[i * 3 + 2] = glyphs[i] ? kTextGrey : 0;
    return image;
  }
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.rgb.assign(kFramebufferSize * 3, 0);
  // The image is already zeroed, so other modes return black at the normal screen size.
  if (screen.mode != 13) return image;
  for (std::size_t i = 0; i < kFramebufferSize; ++i) {
    const Rgb6& entry = screen.palette[screen.framebuffer[i]];
    for (std::size_t k = 0; k < 3; ++k) image.rgb[i * 3 + k] = formats::eightBits(entry[k]);
  }
  return image;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in writePng, so libpng never carries on
  // after a failed write.
  if (!file->write(data, size)) png_error(png, "write failed");
}

// Empty but needed: given a null flush function, libpng would use its own, which treats the io
// pointer as a FILE.
void pngFlush(png_structp) {}

}  // namespace

bool writePng(OutputFile& file, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failed allocations, and the destroy call accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    file.fail("out of memory");
    file.commit();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // A failed write has already marked the file, so the general message is only for libpng's own
    // errors.
    if (!file.failed()) file.fail("the PNG library failed");
    file.commit();
    return false;
  }
  png_set_write_fn(png, &file, &pngWrite, &pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y * image.width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Encoding without error is not yet success; the result is whatever commit reports.
  return file.commit();
}

bool writePng(const std::string& path, const Image& image, std::string& error) {
  std::unique_ptr<OutputFile> file;
  try {
    file = std::make_unique<OutputFile>(path, "the screenshot");
  } catch (const HostError& refused) {
    error = refused.what();
    return false;
  }
  if (writePng(*file, image)) return true;
  error = "the screenshot " + path + " was not written";
  return false;
}

}  // namespace pc
