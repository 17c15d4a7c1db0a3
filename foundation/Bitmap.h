#pragma once
// CBitmap: the Viewer's raster buffer (display tiles, previews, thumbnails,
// value tiles), with the eight orientation transforms.
//
// Two layouts:
//   packed  (kPacked): rows top to bottom, one 32-bit word 0x00RRGGBB per
//                      pixel (bytes blue, green, red, 0 on this host); depth 4.
//   planar  (kPlanes): `depth` byte planes one after another, each
//                      width x height bytes.
// The pixels live in one block from AllocateBlock, width x height x depth
// bytes. Allocation first asks the cache purge to make room.
//
// Orientation code c (0..7): mirror horizontally when c is odd, then rotate
// clockwise by c / 2 quarter turns. For a W x H source, (x, y) goes to
//   0 (x, y)              1 (W-1-x, y)         MirrorHorizontal
//   2 (H-1-y, x)          Rotate90             3 (H-1-y, W-1-x)  Rotate90Flip
//   4 (W-1-x, H-1-y)      Rotate180            5 (x, H-1-y)      MirrorVertical
//   6 (y, W-1-x)          Rotate270            7 (y, x)          Transpose
// Codes 2, 3, 6 and 7 swap width and height.

#include <cstddef>
#include <cstdint>

struct RGBColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

class CBitmap {
 public:
  static constexpr uint32_t kTag = 0x424D0001;  // "BM", version 1
  static constexpr int32_t kPacked = 0;
  static constexpr int32_t kPlanes = 1;
  // Size of the header as thumbnail files store it.
  static constexpr size_t kStoredHeaderSize = 32;
  // Free memory kept per reserve level when allocating (301 pages of 4 KiB).
  static constexpr int64_t kReserveUnit = 1232896;

  explicit CBitmap(int32_t layout = kPacked);
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // A block of width x height x depth bytes (contents undefined). With the
  // current geometry the block and its contents are kept. On failure the
  // bitmap is empty (no block, zero geometry) and the answer is false.
  bool Allocate(int32_t width, int32_t height, int32_t depth);
  // Frees the block; zero geometry.
  void Clear();
  // Copies tag, layout, position and pixels of the source. When the pixels
  // cannot be allocated the bitmap ends empty and the answer is false.
  bool Assign(const CBitmap& source);
  // Exchanges position, geometry and block; tag and layout stay.
  void Swap(CBitmap& other);
  // Packed bitmaps: every pixel becomes the colour (top byte 0).
  void Fill(RGBColour colour);

  // The transforms. Mirroring, Rotate180 and every transform of a square
  // bitmap work in place; the others need a new block and answer false
  // (leaving the bitmap unchanged) when it cannot be allocated. The position
  // is not maintained.
  void MirrorHorizontal();
  void MirrorVertical();
  void Rotate180();
  bool Rotate90();
  bool Rotate90Flip();
  bool Rotate270();
  bool Transpose();
  // Applies orientation code 0..7 (other codes: false, unchanged).
  bool Orient(int code);

  // Packed only: two copies side by side, or one above the other.
  bool DoubleWidth();
  bool DoubleHeight();
  // Packed pixels to three planes red, green, blue (in a block of the same
  // size; the last quarter unused) and back. Width, height, depth 4 and the
  // layout field stay: the caller knows which form the block holds.
  bool SplitPlanes();
  bool MergePlanes();

  uint32_t Tag() const { return tag_; }
  int32_t Layout() const { return layout_; }
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  void SetPosition(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Depth() const { return depth_; }
  bool IsEmpty() const { return block_ == nullptr; }
  int64_t PlaneBytes() const { return int64_t{width_} * height_; }
  int64_t ByteCount() const { return PlaneBytes() * depth_; }
  uint8_t* Bytes() { return block_; }
  const uint8_t* Bytes() const { return block_; }
  uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(block_); }
  const uint32_t* Pixels() const { return reinterpret_cast<const uint32_t*>(block_); }
  uint8_t* Plane(int32_t index) { return block_ + PlaneBytes() * index; }
  const uint8_t* Plane(int32_t index) const { return block_ + PlaneBytes() * index; }

  // The 32-byte header of thumbnail files (little-endian; the block slot is
  // written as 0). LoadHeader takes layout and position from such a header
  // and allocates its geometry, for the caller to read the pixels into;
  // false (the bitmap unchanged) when the tag, layout or geometry is not
  // valid, false (the bitmap empty) when the pixels cannot be allocated.
  void StoreHeader(uint8_t out[kStoredHeaderSize]) const;
  bool LoadHeader(const uint8_t in[kStoredHeaderSize]);

 private:
  bool Reorient(int code);
  void Adopt(uint8_t* block, int32_t width, int32_t height, int32_t depth);

  uint32_t tag_ = kTag;
  int32_t layout_ = kPacked;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 0;
  uint8_t* block_ = nullptr;
};
