#pragma once
// A magnifier without a window system: it records the lines it is asked to
// draw with the pen they were drawn with, and the picture it was given.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "views/MagnBase.h"

namespace viewstest {

// A feed of a 33 x 33 source around an image point at a magnification.
inline MagnifierFeed Feed(const CBitmap& source, int32_t t, int32_t cx, int32_t cy) {
  MagnifierFeed feed;
  feed.source = &source;
  feed.magnification = t;
  feed.centreX = cx;
  feed.centreY = cy;
  return feed;
}

inline GuideList Guides(bool vertical, std::initializer_list<double> positions) {
  GuideList list{.vertical = vertical};
  for (double p : positions) list.positions[list.count++] = p;
  return list;
}

enum class MagnColour { kBlack, kRed, kBlue };

struct MagnSegment {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  MagnColour colour = MagnColour::kBlack;
  bool xorPen = false;
  bool solid = true;
  bool Vertical() const { return x0 == x1; }
  bool Horizontal() const { return y0 == y1; }
};

class RecordingMagnBase : public CMagnBase {
 public:
  explicit RecordingMagnBase(ViewSize frame = {165, 165}) : frame_(frame) {}
  bool IsVisible() override { return true; }

  int updates = 0;  // pictures drawn
  MagnifiedPicture picture;
  std::vector<uint32_t> pixels;  // the picture's source
  std::vector<MagnSegment> segments;
  int erased = 0;
  bool focused = false;

  // The segments drawn with one pen.
  std::vector<MagnSegment> With(MagnColour colour, bool xorPen) const {
    std::vector<MagnSegment> out;
    for (const MagnSegment& s : segments)
      if (s.colour == colour && s.xorPen == xorPen) out.push_back(s);
    return out;
  }

 protected:
  void DrawMagnified(const MagnifiedPicture& p) override {
    ++updates;
    picture = p;
    pixels.assign(p.source->Pixels(),
                  p.source->Pixels() + size_t(p.source->Width()) * size_t(p.source->Height()));
  }
  void EraseWhite() override { ++erased; }
  void FocusDrawing(bool on) override {
    focused = on;
    colour_ = MagnColour::kBlack;
    xor_ = false;
    solid_ = true;
  }
  ViewSize GetFrameSize() override { return frame_; }
  void SetColorRed() override { colour_ = MagnColour::kRed; }
  void SetColorBlue() override { colour_ = MagnColour::kBlue; }
  void SetColorBlack() override { colour_ = MagnColour::kBlack; }
  void SetPenXor() override { xor_ = true; }
  void SetPenPattern(bool solid) override { solid_ = solid; }
  void MoveTo(int32_t x, int32_t y) override { pen_ = {x, y}; }
  void LineTo(int32_t x, int32_t y) override {
    segments.push_back({pen_.x, pen_.y, x, y, colour_, xor_, solid_});
    pen_ = {x, y};
  }

 private:
  ViewSize frame_;
  ImagePoint pen_;
  MagnColour colour_ = MagnColour::kBlack;
  bool xor_ = false;
  bool solid_ = true;
};

}  // namespace viewstest
