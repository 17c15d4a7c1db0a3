// Halftone screen analysis of the roam engine. A rectangle is analysed as a
// series of square blocks growing from the corner where the drag began, one
// block size per step, in slices of a few ticks so that the pane stays
// responsive. Each block of each separation is windowed, transformed, and its
// strongest spectral peak in the quadrant of non-negative frequencies gives a
// ruling and an angle; the results of all block sizes are then filtered for a
// consistent ruling and angle, and a result is shown once enough block sizes
// agree.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "foundation/Folders.h"
#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "roam/RoamManager.h"
#include "roam/ScreenAnalysis.h"

namespace {

// A pass stops once this many ticks have gone by.
constexpr uint64_t kSliceTicks = 6;
// Blocks whose mean value lies outside this range carry no usable screen.
constexpr int64_t kLowestMean = 12;
constexpr int64_t kHighestMean = 243;
// Wisdom files are a few kilobytes; a larger one is not read.
constexpr int64_t kLargestWisdom = int64_t{16} << 20;

// Memory from fftw_malloc has to go back through fftw_free, so the buffer cannot use the default
// deleter.
struct FftwFree {
  void operator()(double* p) const { fftw_free(p); }
};
using TransformBuffer = std::unique_ptr<double, FftwFree>;

// Imports "Wisdom.data" of the application's data folder; whatever goes
// wrong, the plans are made without it.
void ImportWisdom() {
  // AnalyseScreenArea sets wisdomLoaded before calling this, so a missing or unreadable file is
  // not tried again for the same CScreenAnalysis.
  const std::string folder = GetApplicationFolder(2);
  if (folder.empty()) return;
  const auto path = platform::HfsToPosix(folder + "Wisdom.data");
  if (!path) return;
  std::string text;
  int error = 0;
  if (!platform::ReadWholeFile(*path, kLargestWisdom, text, error) || text.empty()) return;
  fftw_import_wisdom_from_string(text.c_str());
}

// Removes the candidates that `outside` picks; a removed candidate is
// replaced by the last one, which is tested in its place. Whether any went.
template <typename F>
bool RemoveCandidates(std::vector<const SScreenResult*>& candidates, F&& outside) {
  // The order of the candidates is not kept: removing A from A, B, C leaves C, B. A caller that
  // needs a rank or a median has to sort again afterwards.
  bool removed = false;
  for (size_t i = 0; i < candidates.size();) {
    if (outside(*candidates[i])) {
      candidates[i] = candidates.back();
      candidates.pop_back();
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

// The sort is stable, so candidates with equal keys keep the order they had before.
template <typename Key>
void SortBy(std::vector<const SScreenResult*>::iterator begin,
            std::vector<const SScreenResult*>::iterator end, Key key) {
  std::stable_sort(begin, end, [&](const SScreenResult* a, const SScreenResult* b) {
    return key(*a) < key(*b);
  });
}

}  // namespace

void CRoamManager::ResetScreenAnalysis() {
  if (screen_) screen_->Restart();
}

// The count equals the largest block size done, because size s is stored at position s - 1. It is
// 0 before the first analysis.
int32_t CRoamManager::GetScreenPositionsDone() const {
  return screen_ ? screen_->positionsDone : 0;
}

// Reading k belongs to shown separation k. AnalyseScreenArea fills its planes from the same list
// in the same order, so both must be built alike. Separations beyond the capacity of out are
// dropped.
void CRoamManager::ClearScreenResults(ScreenReadings& out) {
  out.fill({});
  const std::vector<ShownSeparation> shown = ListShownSeparations(false);
  for (size_t k = 0; k < shown.size() && k < out.size(); ++k) out[k].name = shown[k].name;
}

// A point without a sample rectangle counts as a valid answer without a result, hence true. False
// is left for failures inside the analysis.
bool CRoamManager::MeasureScreenAtPoint(int32_t x, int32_t y, ScreenReadings& out,
                                        ScreenStatus& status) {
  TileRect r;
  if (!GetSampleRect(x, y, r)) {
    status = ScreenStatus::kNoResult;
    ClearScreenResults(out);
    return true;
  }
  return AnalyseScreenArea(r.left, r.top, r.right, r.bottom, out, status);
}

// One call does one slice. While status is kNotFinished the caller repeats the call with the same
// starting corner, and the work resumes from the state in screen_. False means a failure; true
// with kNoResult means there was nothing to measure.
bool CRoamManager::AnalyseScreenArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     ScreenReadings& out, ScreenStatus& status) {
  if (!screen_) screen_ = std::make_unique<CScreenAnalysis>();
  CScreenAnalysis& state = *screen_;
  if (!state.wisdomLoaded) {
    state.wisdomLoaded = true;
    ImportWisdom();
  }
  const int32_t dx = x0 <= x1 ? 1 : -1, dy = y0 <= y1 ? 1 : -1;
  MeasureArea area;
  // On kFailed the function returns before the readings are cleared, so out keeps its previous
  // content. The later failure exits leave it with names but no values.
  switch (PrepareMeasureArea(x0, y0, x1, y1, true, area)) {
    case AreaPreparation::kOffPage:
      status = ScreenStatus::kNoResult;
      ClearScreenResults(out);
      return true;
    case AreaPreparation::kFailed:
      status = ScreenStatus::kNoResult;
      return false;
    case AreaPreparation::kReady:
      break;
  }
  ClearScreenResults(out);
  const std::vector<ShownSeparation> shown = ListShownSeparations(false);
  // A plane of -1 marks a slot without a separation, which AnalyseScreenBlock passes over.
  std::vector<int32_t> planes(kMaxReadings, -1);
  for (size_t k = 0; k < shown.size() && k < planes.size(); ++k) planes[k] = shown[k].plane;
  int32_t slotCount = 0;
  while (slotCount < kMaxReadings && out[static_cast<size_t>(slotCount)].name) ++slotCount;

  // The largest square that fits the area limits the block size: 300 by 200 pixels allow sizes up
  // to 200, or up to kLargestScreenBlock if that is less.
  int32_t n = std::min({area.x1 - area.x0 + 1, area.y1 - area.y0 + 1, kLargestScreenBlock});
  // Blocks growing the other way from the same corner cover other pixels, so the stored results no
  // longer apply.
  if (dx != state.directionX || dy != state.directionY) {
    state.directionX = dx;
    state.directionY = dy;
    state.anchorX = state.anchorY = -1;
    state.positionsDone = 0;
  }
  const int32_t ax = dx == 1 ? area.x0 : area.x1, ay = dy == 1 ? area.y0 : area.y1;
  // Only the starting corner matters here. If the far corner moves, the small blocks stay the
  // same, so a drag that grows from 40 to 60 pixels goes on with size 41.
  if (ax != state.anchorX || ay != state.anchorY) {
    state.anchorX = ax;
    state.anchorY = ay;
    state.positionsDone = 0;
  }
  // A fresh start clears the flags of all positions, not just the first n, because an earlier call
  // may have marked sizes beyond n as inactive or as stops.
  if (state.positionsDone == 0)
    for (int32_t p = 0; p < kLargestScreenBlock; ++p) {
      SScreenResult* slots = state.Position(p);
      for (int32_t j = 0; j < slotCount; ++j) {
        slots[j].active = true;
        slots[j].stop = slots[j].measured = slots[j].final = false;
      }
    }

  status = ScreenStatus::kFinished;
  const bool alreadyDone = state.positionsDone >= n;
  if (!alreadyDone) {
    // An in-place real transform needs n / 2 + 1 complex values of 16 bytes per row. For n = 5
    // that is 48 bytes times 5 rows, 240 in all. The buffer is made for the largest size and
    // serves the smaller ones too.
    const size_t bytes = (static_cast<size_t>(n / 2) * 16 + 16) * static_cast<size_t>(n);
    TransformBuffer buffer(static_cast<double*>(fftw_malloc(bytes)));
    if (!buffer) {
      status = ScreenStatus::kNoResult;
      return false;
    }
    const uint64_t started = platform::Ticks();
    for (int32_t s = state.positionsDone + 1; s <= n; ++s) {
      SScreenResult* slots = state.Position(s - 1);
      bool anyActive = false;
      for (int32_t j = 0; j < kMaxReadings; ++j) {
        slots[j].name = out[static_cast<size_t>(j)].name;
        anyActive = anyActive || (j < slotCount && slots[j].active);
      }
      // A size that all slots skip still counts as done, but costs no transform.
      if (anyActive) {
        // The starting corner stays fixed in the block. With ax = 99, growing to the left, size 10
        // covers columns 90 to 99.
        const int32_t bx0 = dx == 1 ? ax : ax - s + 1, by0 = dy == 1 ? ay : ay - s + 1;
        if (!AnalyseScreenBlock(bx0, by0, bx0 + s - 1, by0 + s - 1, slots, area, planes,
                                buffer.get())) {
          status = ScreenStatus::kNoResult;
          return false;
        }
      }
      // The count moves on after the block has succeeded, so a failed size is tried again by the
      // next call.
      state.positionsDone = s;
      bool stop = false;
      for (int32_t j = 0; j < slotCount; ++j) stop = stop || slots[j].stop;
      // The test comes after the work, so a call that enters this loop finishes at least one size
      // however slow it is. A stop flag ends the slice early so that the filter below runs with
      // this size included.
      if (stop || platform::Ticks() - started > kSliceTicks) {
        if (s < n) {
          // The filter below must see finished sizes only, so n shrinks to the last one done.
          n = s;
          status = ScreenStatus::kNotFinished;
        }
        break;
      }
    }
  } else {
    const SScreenResult* last = state.Position(n - 1);
    bool allFinal = true;
    for (int32_t j = 0; j < slotCount; ++j) allFinal = allFinal && last[j].final;
    // An earlier pass that ended at this size left its answers here, so they are returned without
    // filtering again. If one slot has no final answer, the filter runs for all of them.
    if (allFinal) {
      for (int32_t j = 0; j < slotCount; ++j) {
        out[static_cast<size_t>(j)].ruling = last[j].finalRuling;
        out[static_cast<size_t>(j)].angle = last[j].finalAngle;
      }
      return true;
    }
  }

  const ViewResolution resolution = GetResolution(false);
  for (int32_t j = 0; j < slotCount; ++j) {
    std::vector<const SScreenResult*> candidates;
    for (int32_t p = 0; p < n; ++p) {
      const SScreenResult& r = state.Position(p)[j];
      // A block without a peak has ruling 0 and is left out here, as are rulings of 1000 and more.
      if (r.measured && r.ruling > 0 && r.ruling < 1000) candidates.push_back(&r);
    }
    // Keep the rulings around the better half's typical one.
    bool removed = true;
    // Sorting by quality puts the better half at the end, and f is the middle ruling of that half:
    // with 40 candidates, index 30 of the range 20 to 39. If f is 150 and the half's largest
    // ruling is 160, rulings from 134 to 166 stay. Each removal shifts the middle, so this repeats
    // until nothing goes. The candidate that supplied f always stays.
    while (removed && !candidates.empty()) {
      SortBy(candidates.begin(), candidates.end(),
             [](const SScreenResult& r) { return r.quality; });
      const size_t count = candidates.size();
      SortBy(candidates.begin() + static_cast<std::ptrdiff_t>(count / 2), candidates.end(),
             [](const SScreenResult& r) { return r.ruling; });
      const double f = candidates[count / 2 + count / 4]->ruling;
      const double spread = 0.1 * candidates.back()->ruling;
      removed = RemoveCandidates(candidates, [&](const SScreenResult& r) {
        return r.ruling < f - spread || r.ruling > f + spread;
      });
    }
    if (candidates.empty()) continue;
    // Then the angles around the median, and blocks of three screen periods
    // or more.
    while (!candidates.empty()) {
      SortBy(candidates.begin(), candidates.end(), [](const SScreenResult& r) { return r.angle; });
      // The median is taken anew after each removal, until all angles lie within 5 degrees of it.
      const double a = candidates[candidates.size() / 2]->angle;
      if (RemoveCandidates(candidates, [&](const SScreenResult& r) {
            return r.angle < a - 5 || r.angle > a + 5;
          }))
        continue;
      // Resolution divided by ruling is the screen period in pixels. At 2400 and a ruling of 150
      // it is 16 pixels, so blocks below 48 pixels go.
      RemoveCandidates(candidates, [&](const SScreenResult& r) {
        return r.blockColumns < 3 * resolution.x / r.ruling ||
               r.blockColumns < 3 * resolution.y / r.ruling;
      });
      break;
    }
    // At least 16 block sizes must agree. With fewer, the reading keeps its name and its cleared
    // values.
    if (candidates.size() <= 15) continue;
    const SScreenResult* winner = candidates.front();
    for (const SScreenResult* c : candidates)
      if (c->quality >= winner->quality) winner = c;
    ScreenReading& reading = out[static_cast<size_t>(j)];
    reading.ruling = winner->ruling;
    reading.angle = winner->angle;
    // The answer is stored with the last size done, where a repeated call with the same n looks
    // for it.
    SScreenResult& last = state.Position(n - 1)[j];
    last.final = true;
    last.finalRuling = winner->ruling;
    last.finalAngle = winner->angle;

    // Skipping ahead asks for more agreement than showing a result: at least 32 candidates and a
    // measured last block.
    if (candidates.size() <= 31 || !last.measured) continue;
    // The window starts at 10 percent around the ruling and 5 degrees around the angle. It is then
    // cut to the part that the ranges of the better candidates have in common.
    ScreenWindow window{0.9 * winner->ruling, 1.1 * winner->ruling, winner->angle - 5.0,
                        winner->angle + 5.0};
    bool narrowed = false;
    for (const SScreenResult* c : candidates) {
      if (c->quality < 0.31640625f) continue;
      window.rulingMinimum = std::max<double>(window.rulingMinimum, c->rulingMinimum);
      window.rulingMaximum = std::min<double>(window.rulingMaximum, c->rulingMaximum);
      window.angleMinimum = std::max<double>(window.angleMinimum, c->angleMinimum);
      window.angleMaximum = std::min<double>(window.angleMaximum, c->angleMaximum);
      narrowed = true;
    }
    // Without a candidate of sufficient quality the window is only the starting guess, so no sizes
    // are skipped.
    if (!narrowed) continue;
    const int32_t k = CountSkippableBlockSizes(
        last, static_cast<float>(window.rulingMinimum), static_cast<float>(window.rulingMaximum),
        static_cast<float>(window.angleMinimum), static_cast<float>(window.angleMaximum));
    // Position p holds size p + 1. With n = 40 and k = 5, sizes 41 to 45 are inactive for this
    // separation and size 46 ends the slice, so that the skip is judged again there.
    for (int32_t p = n; p < n + k && p < kLargestScreenBlock; ++p)
      state.Position(p)[j].active = false;
    if (n + k < kLargestScreenBlock) state.Position(n + k)[j].stop = true;
  }
  return true;
}

// The limits go on in the field order of ScreenWindow: ruling minimum and maximum, then angle
// minimum and maximum.
int32_t CRoamManager::CountSkippableBlockSizes(const SScreenResult& last, float rulingMinimum,
                                               float rulingMaximum, float angleMinimum,
                                               float angleMaximum) {
  const ViewResolution resolution = GetResolution(false);
  return CountSkippableScreenBlocks(
      last, {rulingMinimum, rulingMaximum, angleMinimum, angleMaximum}, resolution.x, resolution.y);
}

// The corners are inclusive and must span a square. The buffer must hold n rows of n / 2 + 1
// complex values. A slot that is inactive, has no plane or is too light or dark is left as it was,
// so its measured flag stays false.
bool CRoamManager::AnalyseScreenBlock(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      SScreenResult* slots, const MeasureArea& area,
                                      const std::vector<int32_t>& planes, double* buffer) {
  if (x1 - x0 != y1 - y0 || !screen_) return false;
  const int32_t n = x1 - x0 + 1, h = n / 2;
  const int64_t stride = 2 * int64_t{h} + 2;  // doubles per row of the in-place buffer
  // FFTW may overwrite its arrays while planning, so the plan is fetched before the first pixel is
  // written.
  const fftw_plan plan = screen_->PlanFor(n, buffer);
  if (!plan) return false;
  // A Hann window fades the block towards its edges, which would otherwise add false frequencies.
  // For n = 5 the weights are 0, 0.5, 1, 0.5, 0. Size 1 keeps weight 1, since n - 1 would be a
  // division by zero.
  std::vector<double> window(static_cast<size_t>(n), 1.0);
  if (n > 1)
    for (int32_t i = 0; i < n; ++i)
      window[static_cast<size_t>(i)] = (1 - std::cos(2 * std::numbers::pi * i / (n - 1))) / 2;
  const ViewResolution resolution = GetResolution(false);
  const int32_t m = magnification_;
  auto* spectrum = reinterpret_cast<fftw_complex*>(buffer);
  // Neighbours at negative indices read as 0, so a peak in row or column 0 is compared with its
  // existing neighbours alone.
  auto power = [&](int32_t r, int32_t c) {
    if (r < 0 || c < 0) return 0.0;
    const fftw_complex& v = spectrum[int64_t{r} * (h + 1) + c];
    return v[0] * v[0] + v[1] * v[1];
  };
  auto amplitude = [&](int32_t r, int32_t c) { return std::sqrt(power(r, c)); };

  for (int32_t s = 0; s < kMaxReadings && slots[s].name; ++s) {
    SScreenResult& result = slots[s];
    const int32_t plane = planes[static_cast<size_t>(s)];
    if (!result.active || plane < 0) continue;
    int64_t sum = 0;
    for (int32_t t = 0; t < kMaxTilesPerCall && area.values[t]; ++t) {
      const CBitmap& tile = *area.values[t];
      if (plane >= tile.Depth()) continue;
      // Under magnification the tile positions are divided down to the scale of the block's
      // coordinates.
      int32_t tx = tile.X(), ty = tile.Y();
      if (m > 1) {
        tx /= m;
        ty /= m;
      }
      const uint8_t* data = tile.Plane(plane);
      // The block is clipped to the tile. Without an overlap the end lies before the start and the
      // loops do nothing.
      const int32_t c0 = std::max(x0, tx), c1 = std::min(x1, tx + tile.Width() - 1);
      const int32_t r0 = std::max(y0, ty), r1 = std::min(y1, ty + tile.Height() - 1);
      for (int32_t row = r0; row <= r1; ++row) {
        const uint8_t* in = data + int64_t{row - ty} * tile.Width() - tx;
        double* outRow = buffer + int64_t{row - y0} * stride - x0;
        for (int32_t column = c0; column <= c1; ++column) {
          // Bytes 0 to 255 become -1 to 1, while the sum keeps the raw values for the mean test.
          outRow[column] = in[column] * 2.0 / 255.0 - 1.0;
          sum += in[column];
        }
      }
    }
    // The division drops the fraction, so a mean of 243.9 still passes as 243.
    const int64_t mean = sum / (int64_t{n} * n);
    if (mean < kLowestMean || mean > kHighestMean) continue;
    for (int32_t row = 0; row < n; ++row) {
      double* values = buffer + row * stride;
      for (int32_t column = 0; column < n; ++column)
        values[column] *= window[static_cast<size_t>(row)] * window[static_cast<size_t>(column)];
    }
    // The transform replaces the pixels with the spectrum in the same memory, which is why each
    // separation fills the buffer again. Running a plan on another array requires the alignment it
    // was planned with, which fftw_malloc provides.
    fftw_execute_dft_r2c(plan, buffer, spectrum);

    // The strongest local maximum among the non-negative frequencies.
    int32_t pr = 0, pc = 0;
    // The loops end at h - 2 so that the neighbours at + 1 stay inside the quadrant. For sizes
    // below 6 that leaves no bin but the constant one, so they find no peak.
    double best = 0;
    for (int32_t r = 0; r <= h - 2; ++r)
      for (int32_t c = 0; c <= h - 2; ++c) {
        // Bin (0, 0) is the block's constant part and no screen. It still counts as a neighbour of
        // the bins beside it.
        if (r == 0 && c == 0) continue;
        const double p = power(r, c);
        if (p <= best) continue;
        bool maximum = true;
        for (int32_t i = -1; i <= 1 && maximum; ++i)
          for (int32_t j = -1; j <= 1; ++j)
            if ((i != 0 || j != 0) && power(r + i, c + j) >= p) {
              maximum = false;
              break;
            }
        if (maximum) {
          best = p;
          pr = r;
          pc = c;
        }
      }
    result.measured = true;
    result.blockColumns = result.blockRows = n;
    // Since bin (0, 0) is never chosen, this pair means that no peak was found. The slot counts as
    // measured, but its ruling of 0 keeps it out of the filter.
    if (pr == 0 && pc == 0) {
      result.ruling = result.angle = 0;
      result.quality = 1;
      result.peakColumn = result.peakRow = 0;
      result.rulingMinimum = result.rulingMaximum = result.angleMinimum = result.angleMaximum = 0;
      continue;
    }
    const double P = amplitude(pr, pc);
    double U = amplitude(pr - 1, pc), D = amplitude(pr + 1, pc);
    double L = amplitude(pr, pc - 1), R = amplitude(pr, pc + 1);
    const double UL = amplitude(pr - 1, pc - 1), UR = amplitude(pr - 1, pc + 1);
    const double DL = amplitude(pr + 1, pc - 1), DR = amplitude(pr + 1, pc + 1);
    int32_t c = pc, r = pr;
    bool rowZero = false;
    if (pr == 0) {
      // No vertical component: read as the bin (c, 0), so that the screen
      // reports angle 0 and not 90.
      r = pc;
      c = 0;
      // The neighbours along the remaining axis are the left and right ones, so they take the
      // places of the upper and lower.
      U = L;
      D = R;
      rowZero = true;
    }
    // Compares how far the spectrum falls on two opposite sides. Equal falls give 1. With P = 10
    // and neighbours 6 and 8 the falls are 4 and 2, giving 0.5 in either order.
    auto ratio = [&](double a, double b) {
      const double q = (P - a) / (P - b);
      return q > 1 ? 1 / q : q;
    };
    const bool innerColumn = !rowZero && c > 0 && c < h - 1;
    const bool innerRow = r > 0 && r < h - 1;
    const double qc = innerColumn ? ratio(L, R) : 1;
    const double qr = r < h - 1 ? ratio(U, D) : 1;
    double q = 0;
    if (innerColumn && innerRow) {
      q = qc * qr * ratio(UL, DR) * ratio(UR, DL);
    } else {
      // On an axis one ratio is informative and the other is 1. The fourth power brings it to the
      // scale of the product of four: ratios of 0.9 give about 0.66 both ways.
      q = std::pow(qc * qr, 4);
    }
    // Shifts the peak by up to a quarter bin towards the side with the smaller fall. Falls of 2 to
    // the lower and 4 to the higher neighbour give -0.125.
    auto offset = [](double toLower, double toHigher) {
      return toLower < toHigher ? -0.25 * (1 - toLower / toHigher)
                                : 0.25 * (1 - toHigher / toLower);
    };
    const double fc = c + (innerColumn ? offset(P - L, P - R) : 0);
    const double fr = r + (innerRow ? offset(P - U, P - D) : 0);
    const ScreenFrequency centre = FrequencyOfBin(fc, fr, n, resolution.x, resolution.y);
    result.ruling = static_cast<float>(centre.ruling);
    result.angle = static_cast<float>(centre.angle);
    result.quality = static_cast<float>(q);
    // For a peak in row 0 this is the exchanged position, matching the ruling and angle stored
    // above.
    result.peakColumn = c;
    result.peakRow = r;
    double rulingMinimum = centre.ruling, rulingMaximum = centre.ruling;
    double angleMinimum = centre.angle, angleMaximum = centre.angle;
    // The less symmetric the peak, the wider its range. Quality 0.8 moves the position by 0.2 bins
    // each way, and the extremes of the four corners and the centre become the limits. Quality 1
    // gives a range of no width.
    const double e = 1 - q;
    for (const double ec : {-e, e})
      for (const double er : {-e, e}) {
        const ScreenFrequency f = FrequencyOfBin(fc + ec, fr + er, n, resolution.x, resolution.y);
        rulingMinimum = std::min(rulingMinimum, f.ruling);
        rulingMaximum = std::max(rulingMaximum, f.ruling);
        angleMinimum = std::min(angleMinimum, f.angle);
        angleMaximum = std::max(angleMaximum, f.angle);
      }
    result.rulingMinimum = static_cast<float>(rulingMinimum);
    result.rulingMaximum = static_cast<float>(rulingMaximum);
    result.angleMinimum = static_cast<float>(angleMinimum);
    result.angleMaximum = static_cast<float>(angleMaximum);
  }
  return true;
}
