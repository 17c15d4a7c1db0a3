/*
 * Loads two screen threshold files and plots the dot gain predicted for each. The screens have to
 * be loaded before SetDotGainSet, since it builds curves only for loaded ones; Draw then just
 * plots the stored tables. An active_ of -1 means that no curve is shown, even though the tables
 * of an earlier entry may remain.
 */
#include "views/GainBase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/FileStream.h"
#include "foundation/Folders.h"

namespace {

// Reads `values.size()` little-endian 16-bit values, each below `limit`.
bool ReadOrder(CFileStream& file, std::vector<uint16_t>& values, int32_t limit) {
  std::vector<uint8_t> chunk;
  size_t done = 0;
  while (done < values.size()) {
    // Reads in pieces of at most kChunk bytes, two bytes per value, so a large cell needs no
    // second full-size buffer.
    const size_t count = std::min<size_t>(values.size() - done, CFileStream::kChunk / 2);
    chunk.resize(count * 2);
    if (file.Read(chunk.data(), static_cast<int32_t>(chunk.size())) !=
        static_cast<int32_t>(chunk.size()))
      return false;
    for (size_t i = 0; i < count; ++i) {
      const auto value = static_cast<uint16_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
      // One value out of range rejects the whole file.
      if (value >= limit) return false;
      values[done + i] = value;
    }
    done += count;
  }
  return true;
}

}  // namespace

void CGainBase::LoadScreenFiles() {
  // The user's own files first; the program's take the screens left.
  LoadScreenFiles(GetApplicationFolder(2));
  LoadScreenFiles(std::string(GetResourceFolder()) + "Data:");
}

void CGainBase::LoadScreenFiles(const std::string& folder) {
  LoadScreenFile(am_, folder + "AM.scn");
  LoadScreenFile(fm_, folder + "FM.scn");
}

void CGainBase::LoadScreenFile(Screen& screen, const std::string& path) {
  // This is what gives the first folder searched its priority.
  if (screen.loaded) return;
  CFileStream file;
  if (!file.Open(path.c_str(), CFileStream::kRead)) return;
  const int64_t size = file.GetSize();
  if (size <= 0) return;  // an empty file would be a cell without levels
  // A 64 x 64 cell takes 16384 bytes, and the root of 16384 / 4 is 64. The root is cut to a whole
  // number, so the size is checked against 4 * n * n to refuse files that do not fit exactly.
  const auto n = static_cast<int64_t>(std::sqrt(static_cast<double>(size) * 0.25));
  if (n < 1 || n > kMaxCell || size != 4 * n * n) return;
  try {
    // Filled as locals and moved in only after both reads succeed, so a short file or a failed
    // allocation leaves the screen unloaded.
    std::vector<uint16_t> xOrder(static_cast<size_t>(n * n));
    std::vector<uint16_t> yOrder(xOrder.size());
    const auto side = static_cast<int32_t>(n);
    if (!ReadOrder(file, xOrder, side) || !ReadOrder(file, yOrder, side)) return;
    screen.size = side;
    screen.xOrder = std::move(xOrder);
    screen.yOrder = std::move(yOrder);
    screen.loaded = true;
  } catch (const std::bad_alloc&) {
  }
}

int32_t CGainBase::CellSize(GainScreen screen) const {
  const Screen& s = Of(screen);
  return s.loaded ? s.size : 0;
}

void CGainBase::SetDotGainSet(const DotGainSet& set) {
  // Skips the costly rebuild when nothing relevant changed; the refresh below happens either way.
  if (set.activeColor != active_ || set.EntriesDiffer(set_)) {
    active_ = set.activeColor;
    set_ = set;
    const DotGainEntry* entry = set_.ActiveEntry();
    if (entry != nullptr && entry->enable != 0) {
      // A laserDot of 1 gives radius 1.0 and one of 0 gives 0.5; an exposure of 0.25 gives weight
      // 0.75.
      const double radius = 0.5 + 0.5 * entry->laserDot;
      const double weight = 1.0 - entry->exposure;
      for (Screen* screen : {&am_, &fm_}) {
        if (!screen->loaded) continue;
        CDotOverlapModel model;
        model.SetDotParameters(radius, weight, entry->dotSense);
        BuildDotGainCurve(screen->curve, model, screen->size, screen->size, screen->xOrder.data(),
                          screen->yOrder.data(), entry->dotSense);
      }
    } else {
      active_ = -1;  // disabled, or no entry at that index
    }
  }
  Refresh();
}

void CGainBase::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FocusDrawing(true);
  EraseWhite(left, top, right, bottom);
  DrawAxes(kSize, kSize);
  MoveTo(0, kSize);
  LineTo(kSize, 0);
  if (active_ != -1) {
    if (fm_.loaded) {
      SetColorRed();
      PlotGainCurve(fm_.curve);
    }
    // Drawn after the FM curve, so blue covers red where the two meet.
    if (am_.loaded) {
      SetColorBlue();
      PlotGainCurve(am_.curve);
    }
  }
  FocusDrawing(false);
}

void CGainBase::PlotGainCurve(const CDotGainCurve& curve) {
  const int64_t n = curve.Levels();
  const std::vector<float>& table = curve.Table();
  // A curve the model could not build has no table to draw.
  if (n < 1 || table.size() != static_cast<size_t>(n) + 1) return;
  // Turns a printed area into a row: 0 is the bottom at 199, 0.5 is row 100 and 1 is the top.
  auto y = [&](int64_t index) {
    return kSize - static_cast<int32_t>(table[static_cast<size_t>(index)] * kSize);
  };
  MoveTo(0, kSize);
  // Above 398 levels one level is sampled per column: with 4096 levels, column 100 shows level
  // 2058. Otherwise every level gets its point, so with 100 levels, level 50 lands in column 99.
  // Both ways include the first and last level.
  if (n > 2 * kSize) {
    for (int32_t x = 0; x <= kSize; ++x) LineTo(x, y(x * n / kSize));
  } else {
    for (int64_t i = 0; i <= n; ++i) LineTo(static_cast<int32_t>(i * kSize / n), y(i));
  }
}
