// Quarter turns and mirrors as operations on the code.
#include "foundation/Orientation.h"

namespace {

OrientationCode Clockwise(OrientationCode c) {
  // The mask wraps the last quarter turn: 6 becomes 0.
  return (c + 2) & 7;
}
OrientationCode Anticlockwise(OrientationCode c) {
  // Adding 6 is taking away 2 modulo 8, without going negative: 0 becomes 6.
  return (c + 6) & 7;
}
// Exchanges 0 and 1, 2 and 7, 4 and 5, 6 and 3.
OrientationCode Mirrored(OrientationCode c) {
  // Subtracting from an odd number switches between even and odd codes, and a second call restores
  // the first code.
  return (9 - c) & 7;
}

}  // namespace

void RotateOrientation(OrientationCode& code, int32_t degrees, bool mirror) {
  if (degrees > 0) {
    do {
      code = Clockwise(code);
      degrees -= 90;
    } while (degrees > 0);
  }
  if (mirror) code = Mirrored(code);
}

void RotateOrientationCode(OrientationCode& code, int32_t degrees, bool mirror) {
  while (degrees > 0) {
    code = Clockwise(code);
    degrees -= 90;
  }
  while (degrees < 0) {
    code = Anticlockwise(code);
    degrees += 90;
  }
  if (mirror) code = Mirrored(code);
}

DecodedOrientation DecodeOrientation(OrientationCode code) {
  if ((code & 1) == 0) return {.angle = (code / 2) * 90, .mirrored = false};
  // The mask brings the negative quotient into 0 to 3: code 7 gives -3, then 1, so 90 degrees.
  return {.angle = (((1 - code) >> 1) & 3) * 90, .mirrored = true};
}
