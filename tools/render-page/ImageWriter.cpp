/*
 * Turns rows of pixels into a PNG through libpng, or into a PAM with plain fwrite. Open must
 * succeed first, then Row or PackedRow runs once for each image row from the top, then Close.
 * PackedRow takes what PackRow and FilterOfRow worked out; those two touch no member, so they can
 * run on other threads. libpng reports an error by a long jump, so the functions that write
 * through it set their own jump target first. file_, write_ and temp_ record what is still held,
 * and Discard releases it.
 */
#include "tools/render-page/ImageWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files/FileIO.h"
#include "tools/common/ToolFiles.h"

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

namespace {

// libpng's errors become the writer's reason instead of lines on standard
// error; its warnings are dropped.
[[noreturn]] void KeepPngError(png_structp write, png_const_charp message) {
  if (auto* reason = static_cast<std::string*>(png_get_error_ptr(write)))
    *reason = message ? message : "";
  // Must not return to libpng; control goes to the setjmp run last, whose function must still be
  // active.
  png_longjmp(write, 1);
}

void DropPngWarning(png_structp, png_const_charp) {}

// Has its own frame for the jump, so that EndPng gets a plain false and still frees the
// structures.
bool WriteEnd(png_structp write, png_infop info) {
  if (setjmp(png_jmpbuf(write))) return false;
  png_write_end(write, info);
  return true;
}

}  // namespace

bool ImageWriter::Open(const std::string& path, int32_t width, int32_t height) {
  // Drops an output left unfinished by an earlier Open, so a writer can be used again.
  Discard();
  reason_.clear();
  int err = 0;
  // A device or a pipe is written in place (temp_ stays empty).
  const bool inPlace = tools::WritesInPlace(path);
  const int fd = inPlace ? platform::OpenFile(path, false, true, err)
                         : tools::CreateOutputTemporary(path, temp_, err);
  if (fd < 0) {
    reason_ = platform::FileErrorText(err);
    return false;
  }
  target_ = path;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    reason_ = std::strerror(errno);
    // Without a stream the descriptor is still ours to close; errno is read before this call can
    // change it.
    platform::CloseFile(fd, err);
    Discard();
    return false;
  }
  width_ = width;
  row_.resize(static_cast<size_t>(width) * 3);
  png_ = EndsWith(path, ".png");
  if (!png_) {
    std::fprintf(file_, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                 width, height);
    return true;
  }
  // libpng keeps the address of reason_, so this object must stay where it is while write_ exists.
  write_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason_, KeepPngError, DropPngWarning);
  info_ = write_ ? png_create_info_struct(write_) : nullptr;
  if (!info_ || setjmp(png_jmpbuf(write_))) return false;
  png_init_io(write_, file_);
  png_set_IHDR(write_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write_, info_);
  return true;
}

void ImageWriter::PackRow(const uint32_t* pixels, int32_t width, uint8_t* rgb) {
  for (int32_t x = 0; x < width; ++x) {
    // The casts keep the low byte: 0x00123456 gives 0x12, 0x34, 0x56.
    rgb[3 * x] = static_cast<uint8_t>(pixels[x] >> 16);
    rgb[3 * x + 1] = static_cast<uint8_t>(pixels[x] >> 8);
    rgb[3 * x + 2] = static_cast<uint8_t>(pixels[x]);
  }
}

namespace {

// A filtered byte as a distance from zero (bytes of 128 and more negative).
inline uint32_t Distance(int32_t v) {
  // Differences wrap to a byte first: 200 becomes -56 and counts 56, while -3 counts 3.
  const auto s = static_cast<int8_t>(static_cast<uint8_t>(v));
  return static_cast<uint32_t>(s < 0 ? -s : s);
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and b is taken.
inline int32_t Paeth(int32_t a, int32_t b, int32_t c) {
  const int32_t p = b - c, q = a - c;
  const int32_t pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The five filters' sums over bytes [from, to) of a row, `a` and `c` read
// `step` bytes back (from >= step); a loop without branches, which the
// compiler makes vector code.
void AddFilterSums(const uint8_t* x, const uint8_t* b, int64_t from, int64_t to, int64_t step,
                   uint64_t* sums) {
  // Chunks whose sums stay within 32 bits.
  constexpr int64_t kChunk = 1 << 24;
  // A distance is at most 128, so a chunk of 2^24 bytes adds up to 2^31 at most, which a uint32_t
  // holds.
  for (int64_t start = from; start < to; start += kChunk) {
    const int64_t end = std::min(to, start + kChunk);
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int64_t i = start; i < end; ++i) {
      const int32_t v = x[i], a = x[i - step], up = b[i], c = b[i - step];
      s0 += Distance(v);
      s1 += Distance(v - a);
      s2 += Distance(v - up);
      s3 += Distance(v - ((a + up) >> 1));
      s4 += Distance(v - Paeth(a, up, c));
    }
    sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
  }
}

}  // namespace

int32_t ImageWriter::FilterOfRow(const uint8_t* rgb, const uint8_t* previous, int64_t bytes) {
  constexpr int64_t kPixel = 3;
  std::vector<uint8_t> zeros;
  if (!previous) {
    zeros.assign(static_cast<size_t>(bytes), 0);
    previous = zeros.data();
  }
  uint64_t sums[5] = {};
  // The first pixel has no left neighbours: a and c are 0.
  for (int64_t i = 0; i < std::min(bytes, kPixel); ++i) {
    const int32_t v = rgb[i], up = previous[i];
    sums[0] += Distance(v);
    sums[1] += Distance(v);
    sums[2] += Distance(v - up);
    sums[3] += Distance(v - (up >> 1));
    // With a and c at 0 the predictor is always up, so this adds the same as the up filter.
    sums[4] += Distance(v - Paeth(0, up, 0));
  }
  if (bytes > kPixel) AddFilterSums(rgb, previous, kPixel, bytes, kPixel, sums);
  int32_t best = 0;
  for (int32_t f = 1; f < 5; ++f)
    if (sums[f] < sums[best]) best = f;
  return best;
}

bool ImageWriter::Row(const uint32_t* pixels) {
  PackRow(pixels, width_, row_.data());
  if (!png_) {
    if (std::fwrite(row_.data(), 1, row_.size(), file_) == row_.size()) return true;
    reason_ = std::strerror(errno);
    return false;
  }
  if (setjmp(png_jmpbuf(write_))) return false;
  png_write_row(write_, row_.data());
  return true;
}

// A filter of 0 to 4 is turned into libpng's flag by shifting PNG_FILTER_NONE: 2 gives
// PNG_FILTER_UP. rgb must hold width_ * 3 bytes.
bool ImageWriter::PackedRow(const uint8_t* rgb, int32_t filter) {
  if (!png_) {
    const size_t n = static_cast<size_t>(width_) * 3;
    if (std::fwrite(rgb, 1, n, file_) == n) return true;
    reason_ = std::strerror(errno);
    return false;
  }
  if (setjmp(png_jmpbuf(write_))) return false;
  // As a set of one filter: the library takes a filter's number for the
  // whole image only.
  png_set_filter(write_, PNG_FILTER_TYPE_BASE,
                 filter < 0 ? PNG_ALL_FILTERS : PNG_FILTER_NONE << filter);
  png_write_row(write_, rgb);
  return true;
}

// The order matters: the PNG's end goes through the stream, the flush hands the stream's bytes to
// the system before the sync, and the rename comes after all of them. False when no file is open,
// as after an earlier Close.
bool ImageWriter::Close() {
  if (!file_) return false;
  int err = 0;
  const bool inPlace = temp_.empty();
  bool ok = EndPng();
  // The assignment keeps the reason and, as the text is not empty, makes ok false.
  if (ok && std::fflush(file_) != 0) ok = (reason_ = std::strerror(errno)).empty();
  if (ok && !inPlace && !platform::SyncFile(fileno(file_), err))
    ok = (reason_ = platform::FileErrorText(err)).empty();
  // Closes the stream even after a failure, but the first reason is kept.
  if (std::fclose(file_) != 0 && ok) ok = (reason_ = std::strerror(errno)).empty();
  file_ = nullptr;
  if (inPlace) return ok;
  // Readable as a file made by fopen would be (the temporary one is private).
  if (ok &&
      !(platform::AddPermissions(temp_, 0644, err) && platform::RenamePath(temp_, target_, err)))
    ok = (reason_ = platform::FileErrorText(err)).empty();
  if (!ok) {
    Discard();
    return false;
  }
  // The temporary name is gone after the rename; clearing it keeps Discard from trying to remove
  // it.
  temp_.clear();
  const std::filesystem::path target(target_);
  // Syncs the folder entry the rename changed; a failure here is ignored because the output is
  // already in place. A bare file name has no parent path, hence the current folder.
  platform::SyncFolder(target.has_parent_path() ? target.parent_path().string() : ".", err);
  return true;
}

// Can be called in any state and repeatedly, since each handle is cleared once released. The
// target itself is not removed, even when written in place.
void ImageWriter::Discard() {
  if (write_) png_destroy_write_struct(&write_, &info_);
  write_ = nullptr;
  info_ = nullptr;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  int err = 0;
  if (!temp_.empty()) platform::RemoveFile(temp_, err);
  temp_.clear();
}

// True for a PAM, which has no trailer. The structures are freed whether or not the end was
// written, and write_ is cleared so that Discard does not free them again.
bool ImageWriter::EndPng() {
  if (!write_) return true;
  const bool ok = WriteEnd(write_, info_);
  png_destroy_write_struct(&write_, &info_);
  write_ = nullptr;
  return ok;
}
