#include <gtest/gtest.h>

#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Orientation.h"

namespace {

enum class Turn { kRotateOrientation, kRotateOrientationCode };

struct TurnCase {
  Turn turn;
  OrientationCode code;
  int32_t degrees;
  bool mirror;
  OrientationCode expected;
};

// The two turning functions round a part of a quarter turn differently.
const TurnCase kTurnCases[] = {
    {Turn::kRotateOrientationCode, 0, 45, false, 0},  // turned and turned back
    {Turn::kRotateOrientationCode, 0, -45, false, 6},
    {Turn::kRotateOrientationCode, 0, 135, false, 2},
    {Turn::kRotateOrientationCode, 0, 360, false, 0},
    {Turn::kRotateOrientationCode, 2, 90, true, 5},
    {Turn::kRotateOrientationCode, 6, -270, false, 0},
    {Turn::kRotateOrientationCode, 3, 0, true, 6},
    {Turn::kRotateOrientation, 0, 45, false, 2},  // a part counts as a whole turn
    {Turn::kRotateOrientation, 0, 100, false, 4},
    {Turn::kRotateOrientation, 0, -90, false, 0},  // clockwise only
    {Turn::kRotateOrientation, 0, 0, true, 1},
    {Turn::kRotateOrientation, 7, 90, false, 1},
    {Turn::kRotateOrientation, 4, 270, true, 7},
};

TEST(Orientation, TurnsAndMirrors) {
  for (const auto& c : kTurnCases) {
    OrientationCode code = c.code;
    if (c.turn == Turn::kRotateOrientation)
      RotateOrientation(code, c.degrees, c.mirror);
    else
      RotateOrientationCode(code, c.degrees, c.mirror);
    EXPECT_EQ(code, c.expected) << (c.turn == Turn::kRotateOrientation ? "ceil " : "floor ")
                                << c.code << " by " << c.degrees << (c.mirror ? " mirrored" : "");
  }
}

TEST(Orientation, DecodesAngleAndMirror) {
  const struct {
    OrientationCode code;
    int32_t angle;
    bool mirrored;
  } kCases[] = {{0, 0, false},   {1, 0, true},   {2, 90, false},  {3, 270, true},
                {4, 180, false}, {5, 180, true}, {6, 270, false}, {7, 90, true}};
  for (const auto& c : kCases) {
    const DecodedOrientation d = DecodeOrientation(c.code);
    EXPECT_EQ(d.angle, c.angle) << c.code;
    EXPECT_EQ(d.mirrored, c.mirrored) << c.code;
  }
}

// The codes must mean what the bitmap transforms do: turning a code is the
// picture turned a quarter further, mirroring it is the picture mirrored
// left-right, and the decoded angle and mirror rebuild the same picture.
std::string Oriented(OrientationCode code, int extra_quarter_turns, bool mirror_after) {
  CBitmap b;
  EXPECT_TRUE(b.Allocate(3, 2, 4));
  for (int i = 0; i < 6; ++i) b.Pixels()[i] = static_cast<uint32_t>("abcdef"[i]);
  EXPECT_TRUE(b.Orient(code));
  for (int i = 0; i < extra_quarter_turns; ++i) EXPECT_TRUE(b.Rotate90());
  if (mirror_after) b.MirrorHorizontal();
  std::string s = std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + ":";
  for (int64_t i = 0; i < b.PlaneBytes(); ++i) s += static_cast<char>(b.Pixels()[i]);
  return s;
}

TEST(Orientation, AgreesWithTheBitmapTransforms) {
  for (OrientationCode code = 0; code < 8; ++code) {
    OrientationCode turned = code;
    RotateOrientationCode(turned, 90, false);
    EXPECT_EQ(Oriented(turned, 0, false), Oriented(code, 1, false)) << code;

    OrientationCode mirrored = code;
    RotateOrientationCode(mirrored, 0, true);
    EXPECT_EQ(Oriented(mirrored, 0, false), Oriented(code, 0, true)) << code;

    const DecodedOrientation d = DecodeOrientation(code);
    EXPECT_EQ(Oriented(0, d.angle / 90, d.mirrored), Oriented(code, 0, false)) << code;
  }
}

}  // namespace
