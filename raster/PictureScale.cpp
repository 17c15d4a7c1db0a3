// Area-mean scaling of packed pictures, one colour plane at a time.

#include "raster/PictureScale.h"

#include <cstring>

#include "foundation/Bitmap.h"
#include "raster/RasterResampler.h"

bool ScalePicture(const CBitmap& source, CBitmap& destination) {
  if (source.IsEmpty() || destination.IsEmpty() || source.Depth() != 4 || destination.Depth() != 4)
    return false;
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t dw = destination.Width(), dh = destination.Height();
  CBitmap planes, scaled;
  if (!planes.Assign(source) || !planes.SplitPlanes() || !scaled.Allocate(dw, dh, 4)) return false;
  std::memset(scaled.Bytes(), 0, static_cast<size_t>(scaled.ByteCount()));
  for (int32_t plane = 0; plane < 3; ++plane) {
    CRasterResampler r;
    if (!r.Setup(0, sw, sh, 8, dw, dh, 8)) return false;
    r.ChooseWorkDepths();
    r.sourceRowInBand = r.destinationRowInBand = 0;
    r.rowsInOutputRow = r.rowCounter = 0;
    r.Run({sw, sh, sh, 8, sw, planes.Plane(plane)}, {dw, dh, dh, 8, dw, scaled.Plane(plane)},
          nullptr);
  }
  if (!scaled.MergePlanes()) return false;
  std::memcpy(destination.Pixels(), scaled.Pixels(), static_cast<size_t>(scaled.ByteCount()));
  return true;
}
