/*
 * Copies one rectangle out of each added page into a new page file. Execute passes the separations
 * one by one to CropSeparation, which checks and widens the rectangle, loads the source bands that
 * cover it and gathers the cut rows in one band buffer. CropBitRow does the shifting for 1-bit
 * rows, while 8-bit rows are plain byte copies. Source and output bands have the same height but
 * start at different rows, so the two are counted separately.
 */
#include "inputs/Crop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/CoreHelper.h"
#include "foundation/Translate.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"

namespace {

// Bytes of a row of `width` pixels as the page model stores it.
int64_t RowBytes(int64_t width, int32_t depth, int32_t unit) {
  // Pads the width up to a whole number of packing units: 100 one-bit pixels with unit 32 become
  // 128 pixels, or 16 bytes; 10 eight-bit pixels with unit 4 become 12 bytes.
  const int64_t rounded = (width + unit - 1) / unit * unit;
  return depth == 1 ? (rounded + 7) / 8 : rounded;
}

// Reverses every complete group of four bytes: little-endian 32-bit words
// of 1-bit pixels to bytes in pixel order, and back.
void ReverseWords(uint8_t* row, int64_t bytes) {
  for (int64_t i = 0; i + 4 <= bytes; i += 4) {
    std::swap(row[i], row[i + 3]);
    std::swap(row[i + 1], row[i + 2]);
  }
}

}  // namespace

void CropBitRow(const uint8_t* source, int64_t sourceBytes, int64_t left, int64_t imageWidth,
                int64_t outWidth, uint8_t* out, int64_t outBytes) {
  const int64_t start = left / 8;
  // With left 10, start is 1 and shift is 2: each output byte joins the low six bits of one source
  // byte to the top two bits of the next.
  const int shift = static_cast<int>(left % 8);
  for (int64_t k = 0; k < outBytes; ++k) {
    const int64_t at = start + k;
    const uint8_t high = at < sourceBytes ? source[at] : 0;
    // Byte-aligned rows need no neighbour, and `low >> 8` would have nothing to add.
    if (shift == 0) {
      out[k] = high;
      continue;
    }
    bool useNext = at + 1 < sourceBytes;
    if (k == outBytes - 1) useNext = useNext && imageWidth - left >= outWidth;
    const uint8_t low = useNext ? source[at + 1] : 0;
    out[k] = static_cast<uint8_t>((high << shift) | (low >> (8 - shift)));
  }
}

void CCropManager::SetCropSize(int32_t width, int32_t height, double xResolution,
                               double yResolution, int32_t lengthUnit) {
  pageWidth_ = width;
  pageHeight_ = height;
  xResolution_ = xResolution;
  yResolution_ = yResolution;
  lengthUnit_ = lengthUnit;
  defaultsSet_ = true;
}

// Starts with the whole page as the rectangle. Until SetCropSize has run the size is 0 by 0, which
// CropSeparation refuses.
void CCropManager::InitDetails(SOperationDetails& details) {
  details.kind = OperationKind::kCrop;
  details.cropLeft = 0;
  details.cropTop = 0;
  details.cropWidth = details.imageWidth = pageWidth_;
  details.cropHeight = details.imageHeight = pageHeight_;
  details.overwrite = 1;
  details.xResolution = xResolution_;
  details.yResolution = yResolution_;
  details.lengthUnit = lengthUnit_;
}

std::string CCropManager::GetConfirmText() const {
  return TranslateText("Are you sure you want to Crop these Separations?");
}
std::string CCropManager::GetErrorText() const {
  return TranslateText("Error Cropping Separation(s)");
}
std::string CCropManager::GetCommandName() const {
  return TranslateText("CropSelectedSeps");
}
std::string CCropManager::GetProgressText() const {
  return TranslateText("Cropping selected Separations...");
}
std::string CCropManager::GetDoneText() const {
  return TranslateText("Cropped selected Separations...");
}

bool CCropManager::OpenWriter(CPageBufferWriter& writer, CPageBuffer& pageBuffer,
                              const SOperationDetails& details) {
  writer.width = details.cropWidth;
  writer.height = details.cropHeight;
  return COperationManager::OpenWriter(writer, pageBuffer, details);
}

// Stops at the first separation that fails; those before it have already been written.
bool CCropManager::Execute(CCoreHelper* progress) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!CropSeparation(i, progress)) return false;
  return true;
}

bool CCropManager::CropSeparation(int32_t i, CCoreHelper* progress) {
  SOperationDetails& d = DetailsAt(i);
  CPageBuffer& page = PageBufferAt(i);
  const int64_t W = page.GetWidth(false);
  const int64_t H = page.GetHeight(false);
  const int64_t L = d.cropLeft, T = d.cropTop;
  // A rectangle outside the page would read outside the source.
  if (L < 0 || T < 0 || d.cropWidth <= 0 || d.cropHeight <= 0 || L + d.cropWidth > W ||
      T + d.cropHeight > H)
    return false;
  // `d` is a reference, so the widened size lands in the stored details. On a page 1000 wide, left
  // 100 and width 200 give 201, while left 800 keeps 200. This precedes NewWriter because
  // OpenWriter takes its size from the details.
  if (L + d.cropWidth + 1 <= W) ++d.cropWidth;
  if (T + d.cropHeight + 1 <= H) ++d.cropHeight;
  const int64_t w = d.cropWidth, h = d.cropHeight;

  CPageBufferWriter* writer = NewWriter(i);
  if (writer == nullptr) return false;

  const PageDescription& desc = page.Description();
  const int32_t B = desc.bandHeight;
  const int32_t depth = desc.rasterDepth;
  if (B <= 0 || (depth != 1 && depth != 8)) return false;
  // Without a packing unit both depths fall back to rows of whole four-byte groups: 32 one-bit or
  // 4 eight-bit pixels.
  const int32_t unit = desc.packingUnit > 0 ? desc.packingUnit : (depth == 1 ? 32 : 4);
  const bool byteOrder = desc.highByteFirst || depth != 1;
  // Rounds up to count a partial band: H 1000 and B 256 give last band 3, holding 1000 - 768 = 232
  // rows.
  const int64_t lastSourceBand = (H + B - 1) / B - 1;
  const int64_t rowsInLastSourceBand = H - B * lastSourceBand;
  const int64_t sourceBytes = page.ComputeBytesInLine();
  const int64_t lastOutputBand = (h + B - 1) / B - 1;
  const int64_t rowsInLastOutputBand = h - B * lastOutputBand;
  const int64_t outBytes = RowBytes(w, depth, unit);
  uint8_t* band = NewBandBuffer(outBytes * B);
  if (band == nullptr) return false;
  // Scratch row for word-ordered pages, so the loaded band itself is not changed.
  std::vector<uint8_t> ordered(byteOrder ? 0 : static_cast<size_t>(sourceBytes));

  int64_t outRow = 0;
  int64_t outBand = 0;
  int64_t rowsInOutBand = lastOutputBand == 0 ? rowsInLastOutputBand : B;
  const int64_t firstBand = T / B;
  const int64_t lastBand = (T + h + B - 1) / B - 1;
  for (int64_t b = firstBand; b <= lastBand; ++b) {
    if (progress != nullptr) progress->SetProgress(false, b, lastBand);
    if (!page.LoadBand(static_cast<int32_t>(b), false, false)) return false;
    const uint8_t* data = page.GetBandData(0, false, false);
    if (data == nullptr) return false;
    const int64_t rowsInSourceBand = b == lastSourceBand ? rowsInLastSourceBand : B;
    // Only the first band is entered part-way: T 300 with B 256 starts in band 1 at row 44.
    for (int64_t sourceRow = b == firstBand ? T - B * b : 0; sourceRow < rowsInSourceBand;
         ++sourceRow) {
      const uint8_t* row = data + sourceRow * sourceBytes;
      uint8_t* out = band + outRow * outBytes;
      if (depth == 8) {
        // Padding bytes take page pixels while the source row has them and zeros after that.
        const int64_t n = std::clamp<int64_t>(sourceBytes - L, 0, outBytes);
        std::memcpy(out, row + L, static_cast<size_t>(n));
        std::memset(out + n, 0, static_cast<size_t>(outBytes - n));
      } else if (byteOrder) {
        CropBitRow(row, sourceBytes, L, W, w, out, outBytes);
      } else {
        std::memcpy(ordered.data(), row, ordered.size());
        ReverseWords(ordered.data(), sourceBytes);
        CropBitRow(ordered.data(), sourceBytes, L, W, w, out, outBytes);
        ReverseWords(out, outBytes);
      }
      // Writes only when the output band is full; a partly filled one carries over into the next
      // source band.
      if (++outRow < rowsInOutBand) continue;
      if (!writer->WriteBand(static_cast<int32_t>(outBand), band, static_cast<int32_t>(w),
                             static_cast<int32_t>(rowsInOutBand), depth, unit))
        return false;
      outRow = 0;
      // The normal way out: rows left in the source band lie below the rectangle.
      if (++outBand > lastOutputBand) return true;
      rowsInOutBand = outBand == lastOutputBand ? rowsInLastOutputBand : B;
    }
  }
  return false;  // the page ended before the rectangle
}
