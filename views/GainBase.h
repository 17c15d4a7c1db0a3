#pragma once
// The dot-gain plot of the dot-gain editor: the printed area predicted by
// the dot-overlap model for the active entry of a dot-gain set, over two
// screens (an AM one in blue, an FM one in red), against the no-gain
// diagonal.
//
// The screens come from threshold files ("AM.scn", "FM.scn" in the
// application's data folder) without a header: for an N x N cell, N x N
// columns and then N x N rows of the cells in the order they turn on, each
// an unsigned 16-bit number, least significant byte first. N follows from
// the size, which must be 4 x N x N bytes; every value lies below N.

#include <cstdint>
#include <string>
#include <vector>

#include "colour/DotGainSets.h"
#include "colour/DotOverlapModel.h"
#include "views/PlotPane.h"

enum class GainScreen { kAM, kFM };

class CGainBase : public CPlotPane {
 public:
  static constexpr int32_t kSize = 199;  // the last column and row of the plot
  // Largest cell side: its level count stays within 32 bits.
  static constexpr int32_t kMaxCell = 46340;

  // Loads "AM.scn" and "FM.scn" from the application's data folder, then
  // the screens still missing from the "Data:" folder of the program's
  // resources (the files it ships); or from the given folder (an HFS folder
  // path ending in ":"). A screen already loaded is kept; a missing or
  // malformed file leaves its screen unloaded (its curve is never drawn)
  // and is not reported.
  void LoadScreenFiles();
  void LoadScreenFiles(const std::string& folder);

  // Shows the set's active entry: the curves are computed again when the
  // active index or the entries differ from the shown ones. A disabled
  // active entry shows no curves.
  void SetDotGainSet(const DotGainSet& set);

  // Draws the whole plot; the rectangle is the area to erase.
  void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom);

  bool IsLoaded(GainScreen screen) const { return Of(screen).loaded; }
  // N of a loaded screen, else 0.
  int32_t CellSize(GainScreen screen) const;
  const CDotGainCurve& Curve(GainScreen screen) const { return Of(screen).curve; }
  // The entry whose curves are shown, -1 for none.
  int32_t ActiveIndex() const { return active_; }

 private:
  struct Screen {
    bool loaded = false;
    int32_t size = 0;  // N
    std::vector<uint16_t> xOrder;
    std::vector<uint16_t> yOrder;
    CDotGainCurve curve;
  };

  Screen& Of(GainScreen screen) { return screen == GainScreen::kAM ? am_ : fm_; }
  const Screen& Of(GainScreen screen) const { return screen == GainScreen::kAM ? am_ : fm_; }
  static void LoadScreenFile(Screen& screen, const std::string& path);
  void PlotGainCurve(const CDotGainCurve& curve);

  int32_t active_ = -1;
  DotGainSet set_;
  Screen am_;
  Screen fm_;
};
