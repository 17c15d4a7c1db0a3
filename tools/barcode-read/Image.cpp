/*
 * Loads a picture file into one byte per pixel, row after row with no padding. The entry point
 * empties the caller's image, opens the file, looks at its first bytes and hands the stream, or
 * for TIFF a bare descriptor, to the reader for that format. Each reader checks the header, sizes
 * the buffer through the shared allocation step and then brings the samples to 0 for black and 255
 * for white. PNG and TIFF also supply the resolution when the file holds one. A failure comes back
 * as false with one message.
 */
#include "Image.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/files/FileIO.h"

namespace {

// Images larger than this are refused rather than allocated.
constexpr uint64_t kMaxPixels = uint64_t{1} << 31;

// Takes 64-bit sizes so that a header's numbers arrive uncut. The product is formed only once both
// sides are known to be at most INT32_MAX, so it stays below 2^62 and cannot wrap. The limit
// itself is allowed: 65536 x 32768 is exactly 2^31 pixels and passes, one row more is refused.
bool Allocate(GreyImage& image, uint64_t width, uint64_t height, std::string& error) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      width * height > kMaxPixels) {
    error = "image size out of range";
    return false;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(width * height, 255);
  return true;
}

// Bytes from the current position to the end of the file.
uint64_t BytesLeft(FILE* f) {
  const long here = std::ftell(f);
  // A stream that cannot seek counts as having no bytes left, which makes the callers' size checks
  // stricter. Otherwise the position is put back below, because the caller goes on reading from
  // there.
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end > here ? static_cast<uint64_t>(end - here) : 0;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadPNG(FILE* f, GreyImage& image, std::string& error) {
  // libpng's own messages are replaced by the one error this reader reports.
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  // A null `info` stands for either failure: no read struct, or no info struct for it.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  // Created before the setjmp, since a jump back would skip the destructor of an object created
  // after it.
  std::vector<png_bytep> rows;
  // Errors raised by the libpng calls below come back here through the handler's longjmp, so one
  // cleanup serves them all.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "damaged PNG file";
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour = png_get_color_type(png, info);
  // Deflate expands data at most about 1032 times: a header claiming more rows than the file
  // can hold is refused before the image is allocated.
  const uint64_t packed = uint64_t{height} * (png_get_rowbytes(png, info) + 1);
  // The + 1 is the filter byte in front of each row. The row size has to be asked for before the
  // conversions below, while it still describes the file's own rows. For 100000 rows of 100000
  // grey bytes, about 9.7 million bytes must follow or the file is refused.
  if (packed / 1032 > BytesLeft(f)) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "PNG file is too short for its size";
    return false;
  }
  // Everything becomes 8-bit grey: palettes and low bit depths are
  // expanded, colour is reduced to grey, alpha and 16-bit samples dropped.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  if (colour & PNG_COLOR_MASK_COLOR || colour == PNG_COLOR_TYPE_PALETTE)
    png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  // Brings `info` up to date with the conversions requested above; the check that follows then
  // sees the output layout. The row pointers are `width` bytes apart, so more than one byte per
  // pixel would run over into the next row.
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 1 || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "unsupported PNG layout";
    return false;
  }
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  // pHYs counts pixels per metre and an inch is 0.0254 m: 11811 gives about 300 dpi. Without a
  // usable chunk dpi stays 0.
  if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER && xppm > 0)
    image.dpi = xppm * 0.0254;
  if (!Allocate(image, width, height, error)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + size_t{y} * width;
  // Reading the whole image at once lets libpng merge the passes of an interlaced file.
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Netpbm: binary grey maps (P5, 8-bit samples) and bit maps (P4).
bool ReadPNM(FILE* f, GreyImage& image, std::string& error) {
  char magic[3] = {};
  if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '4')) {
    error = "not a binary PGM or PBM file";
    return false;
  }
  const bool bits = magic[1] == '4';
  uint64_t values[3] = {0, 0, 1};
  // Width, height and, for P5, the maximum sample. A bit map has no maximum, so values[2] keeps
  // its 1 and passes the range check below.
  for (int k = 0; k < (bits ? 2 : 3); ++k) {
    int c = std::fgetc(f);
    while (c == '#' || (c != EOF && std::isspace(c))) {
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(f);
      c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) {
      error = "damaged PNM header";
      return false;
    }
    uint64_t v = 0;
    // Stopping at 2^40 keeps v * 10 far from wrapping, and such a size is refused later anyway.
    // The loop also consumes the byte that ends the number; after the last number the stream
    // therefore stands on the first sample.
    while (c != EOF && std::isdigit(c) && v < (uint64_t{1} << 40)) {
      v = v * 10 + (c - '0');
      c = std::fgetc(f);
    }
    values[k] = v;
  }
  if (values[2] == 0 || values[2] > 255) {
    error = "only 8-bit PGM samples are read";
    return false;
  }
  // The samples follow one whitespace byte; a header claiming more rows than the file holds is
  // refused before the image is allocated.
  const uint64_t rowBytes = bits ? (values[0] + 7) / 8 : values[0];
  // A width of 0 skips the division and is left to Allocate to refuse. Dividing instead of
  // multiplying avoids overflow with huge headers.
  if (values[0] > 0 && values[1] > BytesLeft(f) / rowBytes) {
    error = bits ? "PBM file ends early" : "PGM file ends early";
    return false;
  }
  if (!Allocate(image, values[0], values[1], error)) return false;
  const size_t w = image.width;
  if (bits) {
    std::vector<uint8_t> row((w + 7) / 8);
    for (int y = 0; y < image.height; ++y) {
      if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
        error = "PBM file ends early";
        return false;
      }
      // The leftmost pixel is the highest bit, and a set bit is black: x = 10 reads byte 1,
      // shifted right by 5.
      for (size_t x = 0; x < w; ++x)
        image.pixels[y * w + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return true;
  }
  if (std::fread(image.pixels.data(), 1, image.pixels.size(), f) != image.pixels.size()) {
    error = "PGM file ends early";
    return false;
  }
  // Stretches samples to 0..255: with a maximum of 15, a 7 becomes 7 * 255 / 15 = 119. Samples
  // above the stated maximum are held at 255.
  if (values[2] != 255)
    for (uint8_t& p : image.pixels)
      p = static_cast<uint8_t>(std::min<unsigned>(255, p * 255u / values[2]));
  return true;
}

// libtiff's errors and warnings about one file, kept for its reader's error
// instead of printed; the first of each.
struct TIFFMessages {
  std::string error;
  std::string warning;
};

int KeepTIFFMessage(std::string& slot, const char* format, va_list arguments) {
  if (slot.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    slot = text;
  }
  return 1;  // handled: nothing is printed
}

int KeepTIFFError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  return KeepTIFFMessage(static_cast<TIFFMessages*>(user)->error, format, arguments);
}

int KeepTIFFWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  return KeepTIFFMessage(static_cast<TIFFMessages*>(user)->warning, format, arguments);
}

// `fd` is the image's open descriptor; libtiff takes it over.
bool ReadTIFF(int fd, const std::string& path, GreyImage& image, std::string& error) {
  // Declared before `tif` so that it is destroyed after it: the handlers keep a pointer to it for
  // as long as the file is open.
  TIFFMessages messages;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    int ignored = 0;
    platform::CloseFile(fd, ignored);
    error = "out of memory";
    return false;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTIFFError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, KeepTIFFWarning, &messages);
  TIFF* opened = TIFFFdOpenExt(fd, path.c_str(), "r", options);
  // After a failed open the descriptor is still this function's to close; after a successful one
  // TIFFClose does it.
  if (!opened) {
    int ignored = 0;
    platform::CloseFile(fd, ignored);
  }
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(opened, TIFFClose);
  TIFFOpenOptionsFree(options);
  auto damaged = [&](const char* what) {
    error = messages.error.empty() ? std::string(what)
                                   : std::string(what) + " (" + messages.error + ")";
    return false;
  };
  if (!tif) return damaged("not a readable TIFF file");
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, unit = RESUNIT_INCH;
  float xres = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (samples != 1 || (bits != 1 && bits != 8) ||
      (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)) {
    error = "only grey or 1-bit TIFF images are read";
    return false;
  }
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && xres > 0) {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    image.dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
  }
  if (TIFFIsTiled(tif.get())) {
    error = "tiled TIFF images are not read";
    return false;
  }
  if (!Allocate(image, width, height, error)) return false;
  const tmsize_t lineSize = TIFFScanlineSize(tif.get());
  // The loop below indexes `line` by `width`, so a shorter scanline would be read past its end. A
  // 1-bit row of 17 pixels needs 3 bytes.
  if (lineSize < static_cast<tmsize_t>(bits == 1 ? (width + 7) / 8 : width)) {
    error = "damaged TIFF file";
    return false;
  }
  std::vector<uint8_t> line(lineSize);
  const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif.get(), line.data(), y) < 0) return damaged("damaged TIFF file");
    uint8_t* out = image.pixels.data() + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      // The sample is first taken as if 0 were black, then inverted for white-is-zero files, where
      // a set bit thus ends as 0.
      uint8_t v = bits == 1 ? ((line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : line[x];
      out[x] = whiteIsZero ? static_cast<uint8_t>(255 - v) : v;
    }
  }
  return true;
}

}  // namespace

// After a false return `image` may hold a partly read picture, so its content counts only on
// success.
bool ReadGreyImage(const std::string& path, GreyImage& image, std::string& error) {
  // The pixels' memory stays for the next image of a run.
  image.width = image.height = 0;
  image.dpi = 0;
  image.pixels.clear();
  // Only a regular file: a pipe or a device is refused without waiting.
  int err = 0;
  const int fd = platform::OpenFile(path, true, false, err);
  if (fd < 0) {
    error = platform::FileErrorText(err);
    return false;
  }
  // From here the stream owns the descriptor and closes it on each return; only when fdopen fails
  // is it closed by hand.
  File f(fdopen(fd, "rb"));
  if (!f) {
    error = std::strerror(errno);
    int ignored = 0;
    platform::CloseFile(fd, ignored);
    return false;
  }
  uint8_t head[4] = {};
  const size_t n = std::fread(head, 1, 4, f.get());
  // A folder opens, but reading it fails.
  if (std::ferror(f.get())) {
    error = std::strerror(errno);
    return false;
  }
  // The readers check the signature themselves, so they must start at byte 0 again.
  std::rewind(f.get());
  if (n == 4 && std::memcmp(head, "\x89PNG", 4) == 0) return ReadPNG(f.get(), image, error);
  if (n >= 2 && head[0] == 'P' && (head[1] == '4' || head[1] == '5'))
    return ReadPNM(f.get(), image, error);
  if (n == 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
    // Closing the stream closes its descriptor too, so libtiff gets a duplicate that outlives it.
    const int tiffFd = dup(fileno(f.get()));
    f.reset();
    if (tiffFd < 0) {
      error = std::strerror(errno);
      return false;
    }
    return ReadTIFF(tiffFd, path, image, error);
  }
  error = "not a PNG, PGM, PBM or TIFF file";
  return false;
}
