/*
 * Owns one block of pixels, held either as packed 32-bit words or as separate byte planes, and
 * reshapes, copies, splits and merges it. The turning and mirroring methods all go through
 * Reorient, which works in place for squares and for codes that keep the sides, and otherwise
 * builds a new block. Operations that build a new block fill it first and hand it to Adopt last,
 * so running out of memory leaves the old picture. Allocate is the exception: it frees the old
 * block before asking for the new one.
 */
#include "foundation/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/CachePurge.h"
#include "foundation/Memory.h"

namespace {

// width x height x depth in bytes, or -1 when a figure is negative or the
// product does not fit.
int64_t BlockBytes(int32_t width, int32_t height, int32_t depth) {
  if (width < 0 || height < 0 || depth < 0) return -1;
  int64_t bytes = 0;
  // Two 32-bit sides fit in 64 bits, so only the depth can overflow: the largest sides still fit
  // at depth 2 but not at 3. Zero is a valid size, not an error.
  if (__builtin_mul_overflow(int64_t{width}, int64_t{height}, &bytes) ||
      __builtin_mul_overflow(bytes, int64_t{depth}, &bytes))
    return -1;
  return bytes;
}

uint8_t* NewBlock(int64_t bytes) {
  return static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(bytes)));
}

bool SwapsSides(int code) {
  return code == 2 || code == 3 || code == 6 || code == 7;
}

// Writes the source plane (w x h) into dst oriented by code. The destination
// of (x, y) is base + x * stepX + y * stepY for every code, so the inner
// loop is one store and one add.
template <typename T>
void OrientInto(const T* src, T* dst, int64_t w, int64_t h, int code) {
  int64_t base = 0, stepX = 1, stepY = w;
  switch (code) {
    case 1:
      base = w - 1;
      stepX = -1;
      stepY = w;
      break;  // (w-1-x, y)
    case 2:
      base = h - 1;
      stepX = h;
      stepY = -1;
      break;  // (h-1-y, x)
    case 3:
      base = (w - 1) * h + h - 1;
      stepX = -h;
      stepY = -1;
      break;  // (h-1-y, w-1-x)
    case 4:
      base = (h - 1) * w + w - 1;
      stepX = -1;
      stepY = -w;
      break;  // (w-1-x, h-1-y)
    case 5:
      base = (h - 1) * w;
      stepX = 1;
      stepY = -w;
      break;  // (x, h-1-y)
    case 6:
      base = (w - 1) * h;
      stepX = -h;
      stepY = 1;
      break;  // (y, w-1-x)
    case 7:
      base = 0;
      stepX = h;
      stepY = 1;
      break;  // (y, x)
    default:
      break;
  }
  // With w = 3, h = 2 and code 2, base is 1 and the steps are 2 and -1: the first row lands at 1,
  // 3, 5 and the second at 0, 2, 4, a clockwise quarter turn. The swapping codes step by h because
  // a destination row is h pixels long. src and dst must not overlap.
  for (int64_t y = 0; y < h; ++y) {
    const T* row = src + y * w;
    int64_t d = base + y * stepY;
    for (int64_t x = 0; x < w; ++x, d += stepX) dst[d] = row[x];
  }
}

// Transforms that keep the geometry, in place on any plane.
template <typename T>
void OrientInPlace(T* p, int64_t w, int64_t h, int code) {
  switch (code) {
    case 1:
      for (int64_t y = 0; y < h; ++y) std::reverse(p + y * w, p + (y + 1) * w);
      break;
    case 4:
      std::reverse(p, p + w * h);
      break;
    case 5:
      for (int64_t y = 0; y < h / 2; ++y)
        std::swap_ranges(p + y * w, p + (y + 1) * w, p + (h - 1 - y) * w);
      break;
    default:
      break;
  }
}

// The side-swapping transforms of a square plane, in place: quarter turns
// move four pixels per step around each concentric ring; the two transposes
// swap pairs across their diagonal.
template <typename T>
void OrientSquareInPlace(T* p, int64_t n, int code) {
  auto at = [p, n](int64_t x, int64_t y) -> T& { return p[y * n + x]; };
  switch (code) {
    case 2:
    case 6:
      for (int64_t i = 0; i < n / 2; ++i) {
        // j stops one short of the ring's corner, since that corner starts the next side. For n =
        // 3 the single ring takes j = 0 for the corners and j = 1 for the edge middles, and the
        // centre stays.
        for (int64_t j = i; j < n - 1 - i; ++j) {
          T& p0 = at(j, i);
          T& p1 = at(n - 1 - i, j);
          T& p2 = at(n - 1 - j, n - 1 - i);
          T& p3 = at(i, n - 1 - j);
          if (code == 2) {  // p0 -> p1 -> p2 -> p3 -> p0
            T t = p3;
            p3 = p2;
            p2 = p1;
            p1 = p0;
            p0 = t;
          } else {  // p0 -> p3 -> p2 -> p1 -> p0
            T t = p0;
            p0 = p1;
            p1 = p2;
            p2 = p3;
            p3 = t;
          }
        }
      }
      break;
    case 7:
      // Starting right of the diagonal swaps each pair once; going over the full row would swap
      // everything back.
      for (int64_t y = 0; y < n; ++y)
        for (int64_t x = y + 1; x < n; ++x) std::swap(at(x, y), at(y, x));
      break;
    case 3:
      // Pixels with x + y = n - 1 map to themselves, so only the triangle before that diagonal is
      // walked.
      for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x + y < n - 1; ++x) std::swap(at(x, y), at(n - 1 - y, n - 1 - x));
      break;
    default:
      break;
  }
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLE32(const uint8_t* p) {
  // Each byte is widened before the shift, because a uint8_t would promote to int and p[3] << 24
  // could reach its sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

CBitmap::CBitmap(int32_t layout) : layout_(layout) {}

CBitmap::~CBitmap() {
  Clear();
}

void CBitmap::Clear() {
  FreeBlock(block_);
  block_ = nullptr;
  width_ = height_ = depth_ = 0;
}

// Takes ownership: block has to come from NewBlock, as FreeBlock later releases it, and must not
// be the one already held. The layout stays as it was.
void CBitmap::Adopt(uint8_t* block, int32_t width, int32_t height, int32_t depth) {
  FreeBlock(block_);
  block_ = block;
  width_ = width;
  height_ = height;
  depth_ = depth;
}

bool CBitmap::Allocate(int32_t width, int32_t height, int32_t depth) {
  // Equal dimensions keep the present block and its old pixels, so callers must not expect cleared
  // memory.
  if (width == width_ && height == height_ && depth == depth_) return true;
  Clear();
  const int64_t bytes = BlockBytes(width, height, depth);
  if (bytes < 0) return false;
  // Try with a large reserve of free memory first, purging band caches to
  // get it, then with smaller ones, and last with none.
  for (int64_t level : {32, 16, 8, 0}) {
    const int64_t reserve = level * kReserveUnit;
    // Purges until the reserve is free or PurgeCaches reports false; the allocation is tried
    // either way, and a failure moves on to the next smaller reserve.
    while (GetFreeMemory() < reserve && PurgeCaches(reserve)) {
    }
    if (uint8_t* block = NewBlock(bytes)) {
      block_ = block;
      width_ = width;
      height_ = height;
      depth_ = depth;
      return true;
    }
  }
  return false;
}

bool CBitmap::Assign(const CBitmap& source) {
  if (&source == this) return true;
  tag_ = source.tag_;
  layout_ = source.layout_;
  x_ = source.x_;
  y_ = source.y_;
  if (source.block_ == nullptr) {
    Clear();
    return true;
  }
  // On failure the bitmap is left empty, with the tag, layout and position of the source already
  // taken over.
  if (!Allocate(source.width_, source.height_, source.depth_)) return false;
  std::memcpy(block_, source.block_, static_cast<size_t>(ByteCount()));
  return true;
}

// tag_ and layout_ stay with each object, so both bitmaps need the same layout for the exchanged
// pixels to be read properly.
void CBitmap::Swap(CBitmap& other) {
  std::swap(x_, other.x_);
  std::swap(y_, other.y_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(depth_, other.depth_);
  std::swap(block_, other.block_);
}

void CBitmap::Fill(RGBColour colour) {
  if (layout_ != kPacked || block_ == nullptr || depth_ != 4) return;
  // Red 255, green 128, blue 0 gives 0x00FF8000; the top byte is 0.
  const uint32_t pixel = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
  std::fill_n(Pixels(), PlaneBytes(), pixel);
}

bool CBitmap::Reorient(int code) {
  if (code < 0 || code > 7) return false;
  if (code == 0 || block_ == nullptr) {
    if (SwapsSides(code)) std::swap(width_, height_);
    return true;
  }
  const bool packed = layout_ == kPacked;
  if (packed && depth_ != 4) return false;  // packed pixels are 32-bit words
  const int32_t planes = packed ? 1 : depth_;
  const int64_t plane = PlaneBytes();

  if (!SwapsSides(code) || width_ == height_) {
    auto inPlace = [&](auto* p) {
      if (SwapsSides(code))
        OrientSquareInPlace(p, width_, code);
      else
        OrientInPlace(p, width_, height_, code);
    };
    if (packed) {
      inPlace(Pixels());
    } else {
      for (int32_t i = 0; i < planes; ++i) inPlace(Plane(i));
    }
    return true;
  }

  uint8_t* fresh = NewBlock(ByteCount());
  if (fresh == nullptr) return false;
  if (packed) {
    OrientInto(Pixels(), reinterpret_cast<uint32_t*>(fresh), width_, height_, code);
  } else {
    for (int32_t i = 0; i < planes; ++i)
      OrientInto(Plane(i), fresh + plane * i, width_, height_, code);
  }
  Adopt(fresh, height_, width_, depth_);
  return true;
}

// The result can be dropped: code 1 needs no memory, and the one refusal, a packed bitmap whose
// depth is not 4, leaves the pixels alone. The same holds for codes 5 and 4 below.
void CBitmap::MirrorHorizontal() {
  Reorient(1);
}
void CBitmap::MirrorVertical() {
  Reorient(5);
}
void CBitmap::Rotate180() {
  Reorient(4);
}
bool CBitmap::Rotate90() {
  return Reorient(2);
}
bool CBitmap::Rotate90Flip() {
  return Reorient(3);
}
bool CBitmap::Rotate270() {
  return Reorient(6);
}
bool CBitmap::Transpose() {
  return Reorient(7);
}
bool CBitmap::Orient(int code) {
  return Reorient(code);
}

bool CBitmap::DoubleWidth() {
  if (layout_ != kPacked || depth_ != 4 || block_ == nullptr) return false;
  // width_ * 2 is computed in 32 bits, so the limit is tested before it.
  if (width_ > std::numeric_limits<int32_t>::max() / 2) return false;
  const int64_t bytes = BlockBytes(width_ * 2, height_, 4);
  if (bytes < 0) return false;
  uint8_t* fresh = NewBlock(bytes);
  if (fresh == nullptr) return false;
  auto* out = reinterpret_cast<uint32_t*>(fresh);
  const uint32_t* in = Pixels();
  for (int64_t y = 0; y < height_; ++y) {
    const uint32_t* row = in + y * width_;
    uint32_t* dst = out + y * 2 * width_;
    std::copy_n(row, width_, dst);
    std::copy_n(row, width_, dst + width_);
  }
  Adopt(fresh, width_ * 2, height_, 4);
  return true;
}

bool CBitmap::DoubleHeight() {
  if (layout_ != kPacked || depth_ != 4 || block_ == nullptr) return false;
  if (height_ > std::numeric_limits<int32_t>::max() / 2) return false;
  const int64_t bytes = BlockBytes(width_, height_ * 2, 4);
  if (bytes < 0) return false;
  uint8_t* fresh = NewBlock(bytes);
  if (fresh == nullptr) return false;
  const size_t image = static_cast<size_t>(ByteCount());
  std::memcpy(fresh, block_, image);
  std::memcpy(fresh + image, block_, image);
  Adopt(fresh, width_, height_ * 2, 4);
  return true;
}

bool CBitmap::SplitPlanes() {
  if (depth_ != 4 || block_ == nullptr) return false;
  uint8_t* fresh = NewBlock(ByteCount());
  if (fresh == nullptr) return false;
  const int64_t n = PlaneBytes();
  const uint32_t* in = Pixels();
  uint8_t* red = fresh;
  uint8_t* green = fresh + n;
  uint8_t* blue = fresh + 2 * n;
  for (int64_t i = 0; i < n; ++i) {
    // 0x00112233 is split into 0x11, 0x22 and 0x33. The top byte is dropped, and the fourth plane
    // is cleared below because nothing else fills it.
    const uint32_t p = in[i];
    red[i] = static_cast<uint8_t>(p >> 16);
    green[i] = static_cast<uint8_t>(p >> 8);
    blue[i] = static_cast<uint8_t>(p);
  }
  std::memset(fresh + 3 * n, 0, static_cast<size_t>(n));
  Adopt(fresh, width_, height_, depth_);
  return true;
}

// Reverses SplitPlanes but ignores the fourth plane, so a pixel split and merged comes back with
// top byte 0. Like SplitPlanes it leaves layout_ alone.
bool CBitmap::MergePlanes() {
  if (depth_ != 4 || block_ == nullptr) return false;
  uint8_t* fresh = NewBlock(ByteCount());
  if (fresh == nullptr) return false;
  const int64_t n = PlaneBytes();
  const uint8_t* red = block_;
  const uint8_t* green = block_ + n;
  const uint8_t* blue = block_ + 2 * n;
  auto* out = reinterpret_cast<uint32_t*>(fresh);
  for (int64_t i = 0; i < n; ++i)
    out[i] = uint32_t{red[i]} << 16 | uint32_t{green[i]} << 8 | blue[i];
  Adopt(fresh, width_, height_, depth_);
  return true;
}

void CBitmap::StoreHeader(uint8_t out[kStoredHeaderSize]) const {
  PutLE32(out, tag_);
  PutLE32(out + 4, static_cast<uint32_t>(layout_));
  PutLE32(out + 8, static_cast<uint32_t>(x_));
  PutLE32(out + 12, static_cast<uint32_t>(y_));
  PutLE32(out + 16, static_cast<uint32_t>(width_));
  PutLE32(out + 20, static_cast<uint32_t>(height_));
  PutLE32(out + 24, static_cast<uint32_t>(depth_));
  PutLE32(out + 28, 0);  // the block pointer means nothing in a file
}

bool CBitmap::LoadHeader(const uint8_t in[kStoredHeaderSize]) {
  const uint32_t tag = GetLE32(in);
  const auto layout = static_cast<int32_t>(GetLE32(in + 4));
  const auto width = static_cast<int32_t>(GetLE32(in + 16));
  const auto height = static_cast<int32_t>(GetLE32(in + 20));
  const auto depth = static_cast<int32_t>(GetLE32(in + 24));
  if (tag != kTag || (layout != kPacked && layout != kPlanes)) return false;
  if (BlockBytes(width, height, depth) < 0) return false;
  // A packed bitmap without pixels may have depth 0, so the header of a cleared one, stored with
  // dimensions 0, 0, 0, loads again.
  if (layout == kPacked && depth != 4 && !(depth == 0 && (width == 0 || height == 0))) return false;
  if (layout == kPlanes && depth > 255) return false;
  tag_ = tag;
  layout_ = layout;
  x_ = static_cast<int32_t>(GetLE32(in + 8));
  y_ = static_cast<int32_t>(GetLE32(in + 12));
  // The members change only after all checks have passed. Just the dimensions come from the
  // header: the caller still has to fill the pixels.
  return Allocate(width, height, depth);
}
