#pragma once
// Pictures of packed 32-bit pixels (0x00RRGGBB) scaled to another size by
// the raster resampler: each colour of a destination pixel is the mean of
// the source area it covers, so that a line narrower than a destination
// pixel stays in the picture as a lighter line instead of falling between
// the pixels a plain copy would take.

class CBitmap;

// Scales the whole source onto the whole destination, which keeps its size
// (both packed, 4 bytes a pixel). False, the destination untouched, when
// either is empty or memory runs out.
bool ScalePicture(const CBitmap& source, CBitmap& destination);
