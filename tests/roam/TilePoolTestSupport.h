#pragma once
// What the tile pool's tests draw and compare: a view's tiles drawn whole,
// the answers over a rectangle, and a plate view drawn band by band.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "foundation/Bitmap.h"
#include "pagebuffer/PageBuffer.h"
#include "roam/RoamManager.h"
#include "tests/roam/RoamTestSupport.h"

namespace roamtest {

// A page of cyan, magenta and black shapes (`seed` varies them), stored
// channel after channel, low byte first, as "Page.pgb": its separations.
inline std::vector<Sep> WriteShapesPage(Input& input, int32_t width, int32_t height, int seed) {
  const Ink inks[3] = {kCyan, kMagenta, kBlack};
  std::vector<PgbChannel> channels;
  for (int i = 0; i < 3; ++i) channels.push_back(Channel(inks[i], Shapes(width, height, seed + i)));
  PgbLayout layout = Layout(width, height, std::move(channels));
  layout.style = 4;
  layout.highByteFirst = false;
  input.WritePgb("Page.pgb", layout);
  std::vector<Sep> seps;
  for (int i = 0; i < 3; ++i) seps.push_back({"Page.pgb", i, inks[i]});
  return seps;
}

// What a view hands out: every tile's pixels and, with values, the value
// planes, by display origin.
using Drawn = std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>>;

inline bool DrawAll(CRoamManager& roam, bool withValues, Drawn& out) {
  const ViewSize s = roam.GetPageSize({.magnify = true, .aspect = true, .selection = true});
  int32_t skip = 0;
  for (;;) {
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    CBitmap* values[kMaxTilesPerCall + 1] = {};
    const TileResult r = roam.GetTiles({0, 0, s.width - 1, s.height - 1}, tiles,
                                       withValues ? values : nullptr, skip);
    if (r != TileResult::kComplete && r != TileResult::kMore) return false;
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      std::vector<uint8_t>& bytes = out[{t.X(), t.Y()}];
      const auto* p = reinterpret_cast<const uint8_t*>(t.Pixels());
      bytes.assign(p, p + t.PlaneBytes() * 4);
      bytes.push_back(static_cast<uint8_t>(t.Width()));
      bytes.push_back(static_cast<uint8_t>(t.Height()));
      if (withValues) {
        const CBitmap& v = *values[i];
        for (int32_t k = 0; k < v.Depth(); ++k)
          bytes.insert(bytes.end(), v.Plane(k), v.Plane(k) + v.PlaneBytes());
      }
    }
    if (r == TileResult::kComplete) return true;
  }
}

// What GetTiles answered over a rectangle of the view, call after call:
// each answer and the tiles handed out (their origin and the pixels of each
// that the rectangle shows, as a view draws them).
struct Answers {
  std::vector<TileResult> results;
  Drawn tiles;
  bool operator==(const Answers&) const = default;
};

// The bytes of the pixels of tile `t` (each m x m in the view) that meet
// `rect`, row after row, each pixel's bytes from the lowest.
inline std::vector<uint8_t> ShownPixels(const CBitmap& t, const TileRect& rect, int32_t m) {
  std::vector<uint8_t> shown;
  // The tile's columns that meet the rectangle, first to last.
  int32_t first = 0, last = t.Width() - 1;
  while (first <= last && t.X() + first * m + m - 1 < rect.left) ++first;
  while (last >= first && t.X() + last * m > rect.right) --last;
  if (first > last) return shown;
  for (int32_t y = 0; y < t.Height(); ++y) {
    const int32_t vy = t.Y() + y * m;
    if (vy + m - 1 < rect.top || vy > rect.bottom) continue;
    const uint32_t* pixel = &t.Pixels()[int64_t{y} * t.Width() + first];
    const size_t at = shown.size(), count = static_cast<size_t>(last - first + 1);
    shown.resize(at + 4 * count);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&shown[at], pixel, 4 * count);
    } else {
      for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
          shown[at + 4 * i + k] = static_cast<uint8_t>(pixel[i] >> (8 * k));
    }
  }
  return shown;
}

inline Answers DrawRect(CRoamManager& roam, const TileRect& rect) {
  Answers a;
  int32_t skip = 0;
  for (int call = 0; call < 64; ++call) {
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    const TileResult r = roam.GetTiles(rect, tiles, nullptr, skip);
    a.results.push_back(r);
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      a.tiles[{t.X(), t.Y()}] = ShownPixels(t, rect, std::max(roam.GetMagnification(), 1));
    }
    if (r != TileResult::kMore) break;
  }
  return a;
}

// The view of a plate of three channels at a reduction, drawn band by band.
struct PlateView {
  CScriptedMessageBoxes boxes;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  bool ok = false;

  PlateView(const Input& input, const std::vector<Sep>& seps, int32_t width, int32_t height,
            int32_t levelOffset, int32_t degrees, bool mirror, int32_t threads,
            int32_t aspectMode = 1) {
    AddJob(jobs, seps, width, height);
    roam.SetTileThreads(threads);
    if (!roam.Configure(Config(jobs, input)) || !roam.SyncWithJobList()) return;
    roam.SetRotation(degrees, mirror);
    roam.SetAspectMode(aspectMode);
    ok = roam.SelectZoomLevel(roam.GetActualPixelsLevel() + levelOffset);
  }
  int64_t Decodes() const {
    int64_t n = 0;
    for (int32_t i = 0; i < roam.GetFileCount(); ++i)
      n += roam.GetDisplayBuffer(i)->GetDecodeCount();
    return n;
  }
};

// Whether every pixel of `rect` that the tiles handed out over it show is
// the whole tile's drawn at once (`whole`, by origin); `tiles` counts them
// and `bounds` is where they lie.
inline ::testing::AssertionResult ShowsAsWhole(CRoamManager& roam, const TileRect& rect,
                                               const Drawn& whole, size_t* tiles = nullptr,
                                               TileRect* bounds = nullptr) {
  const Answers shown = DrawRect(roam, rect);
  if (shown.results.back() != TileResult::kComplete)
    return ::testing::AssertionFailure() << "not drawn";
  const int32_t m = std::max(roam.GetMagnification(), 1);
  for (const auto& [origin, pixels] : shown.tiles) {
    const auto found = whole.find(origin);
    if (found == whole.end()) return ::testing::AssertionFailure() << "no tile at origin";
    CBitmap t(CBitmap::kPacked);
    const std::vector<uint8_t>& all = found->second;
    const int32_t w = all[all.size() - 2], h = all[all.size() - 1];
    if (!t.Allocate(w == 0 ? 256 : w, h == 0 ? 256 : h, 4))
      return ::testing::AssertionFailure() << "memory";
    std::memcpy(t.Pixels(), all.data(), static_cast<size_t>(t.PlaneBytes()) * 4);
    t.SetPosition(origin.first, origin.second);
    if (bounds) {
      const bool first = bounds->right < bounds->left;
      bounds->left = first ? t.X() : std::min(bounds->left, t.X());
      bounds->top = first ? t.Y() : std::min(bounds->top, t.Y());
      bounds->right = std::max(bounds->right, t.X() + t.Width() * m - 1);
      bounds->bottom = std::max(bounds->bottom, t.Y() + t.Height() * m - 1);
    }
    if (ShownPixels(t, rect, m) != pixels)
      return ::testing::AssertionFailure()
             << "tile at " << origin.first << ", " << origin.second << " differs";
  }
  if (tiles) *tiles = shown.tiles.size();
  return ::testing::AssertionSuccess();
}

}  // namespace roamtest
