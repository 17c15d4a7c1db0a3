#pragma once
// Orientation codes of a page on the display and of rotated copies: the
// codes of CBitmap::Orient (see Bitmap.h). Even codes turn clockwise by
// code / 2 quarter turns; odd codes are mirrored (1 left-right, 3 a quarter
// turn then top-bottom, 5 top-bottom, 7 rows and columns exchanged). Codes
// 2, 3, 6 and 7 exchange width and height.

#include <cstdint>

using OrientationCode = int32_t;

// Turns the code clockwise by ceil(degrees / 90) quarter turns when degrees
// is positive (at least one turn), not at all otherwise; then mirrors it
// left-right when asked.
void RotateOrientation(OrientationCode& code, int32_t degrees, bool mirror);

// Turns the code by floor(degrees / 90) quarter turns, clockwise for
// positive degrees: a positive remainder is turned and turned back, so
// (0, 45) leaves 0 and (0, -45) gives 6. Then mirrors it when asked.
void RotateOrientationCode(OrientationCode& code, int32_t degrees, bool mirror);

// The clockwise angle in degrees (0, 90, 180, 270) and whether the page is
// then mirrored left-right.
struct DecodedOrientation {
  int32_t angle = 0;
  bool mirrored = false;
};
DecodedOrientation DecodeOrientation(OrientationCode code);
