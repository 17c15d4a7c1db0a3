#pragma once
// CCropManager: the crop engine. For every added separation it writes a page
// file of the separation's own format, depth, byte order, band height and
// packing unit holding one rectangle of it, copying rows band by band.
//
// The rectangle is widened by one pixel to the right and one row down except
// where it meets the page's edge; the widened size goes back into the
// details so that the commit files the result on a cropped copy of that
// size. One-bit rows are cut at any left pixel: byte-aligned lefts copy
// bytes, the others shift; rows of pages stored low byte first are turned
// into byte order for the copy and back afterwards. No read leaves the
// source row.

#include <cstdint>
#include <string>

#include "inputs/PageOperation.h"

class CCropManager : public COperationManager {
 public:
  // The defaults of the dialog (from CJobManager::InitCropFromSelection).
  void SetCropSize(int32_t width, int32_t height, double xResolution, double yResolution,
                   int32_t lengthUnit);
  void InitDetails(SOperationDetails& details) override;
  std::string GetConfirmText() const override;
  std::string GetErrorText() const override;
  std::string GetCommandName() const override;
  std::string GetProgressText() const override;
  std::string GetDoneText() const override;
  // The writer takes the crop width and height.
  bool OpenWriter(CPageBufferWriter& writer, CPageBuffer& pageBuffer,
                  const SOperationDetails& details) override;
  bool Execute(CCoreHelper* progress) override;

 private:
  bool CropSeparation(int32_t i, CCoreHelper* progress);

  bool defaultsSet_ = false;
  int32_t pageWidth_ = 0;
  int32_t pageHeight_ = 0;
  double xResolution_ = 0.0;
  double yResolution_ = 0.0;
  int32_t lengthUnit_ = 0;
};

// One cropped row of 1-bit pixels in byte order: `outBytes` bytes from pixel
// `left` of `source` (`sourceBytes` bytes), reading no byte past the source
// row. `imageWidth` and `outWidth` (pixels) decide whether the last output
// byte takes bits from the byte after the rectangle.
void CropBitRow(const uint8_t* source, int64_t sourceBytes, int64_t left, int64_t imageWidth,
                int64_t outWidth, uint8_t* out, int64_t outBytes);
