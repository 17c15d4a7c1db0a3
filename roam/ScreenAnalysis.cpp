// The screen analysis state (results per block size and separation, the
// transform plans), the bin-to-screen arithmetic and the skip rule that
// passes over block sizes whose bins cannot place a peak inside the ruling
// and angle the earlier sizes agreed on.
#include "roam/ScreenAnalysis.h"

#include <cmath>
#include <numbers>

namespace {

// Analyses that hold plans. FFTW's global state is cleaned up when the last
// of them goes: cleaning it up earlier would leave the others' plans
// undefined.
int32_t gAnalysesWithPlans = 0;

// The integer part of v x 100 + 0.5, divided by 100.
double RoundHundredths(double v) {
  return std::trunc(v * 100 + 0.5) / 100;
}

}  // namespace

ScreenFrequency FrequencyOfBin(double column, double row, int32_t n, double xResolution,
                               double yResolution) {
  const double fx = column * xResolution / n, fy = row * yResolution / n;
  ScreenFrequency f;
  f.ruling = RoundHundredths(std::sqrt(fx * fx + fy * fy));
  f.angle = RoundHundredths(90 - std::atan2(fy, fx) * 180 / std::numbers::pi);
  return f;
}

int32_t CountSkippableScreenBlocks(const SScreenResult& last, const ScreenWindow& window,
                                   double xResolution, double yResolution) {
  if (window.rulingMinimum > window.rulingMaximum || window.angleMinimum > window.angleMaximum)
    return 0;
  const double rulingMinimum = window.rulingMinimum - 0.01,
               rulingMaximum = window.rulingMaximum + 0.01;
  const double angleMinimum = window.angleMinimum - 0.01, angleMaximum = window.angleMaximum + 0.01;
  const int32_t n = last.blockColumns, c = last.peakColumn, r = last.peakRow;
  if (n + 1 > kLargestScreenBlock) return 0;
  for (int32_t count = 1;; ++count) {
    if (count == 64) {
      if (n + 63 > kLargestScreenBlock - 1) return 63;
      // The cheapest transform among the next sixteen sizes, the largest
      // of equals; a size too quick to measure is taken at once.
      int32_t best = 0;
      for (int32_t k = 0; k < 16; ++k) {
        const int32_t cost = kScreenTransformCost[static_cast<size_t>(n + 63 - k)];
        if (cost == 0) return 63 - k;
        if (cost < kScreenTransformCost[static_cast<size_t>(n + 63 - best)]) best = k;
      }
      return 63 - best;
    }
    const int32_t s = n + count;
    for (int32_t i = 0; i <= count; ++i)
      for (int32_t j = 0; j <= count; ++j) {
        const ScreenFrequency f = FrequencyOfBin(c + i, r + j, s, xResolution, yResolution);
        if (f.ruling > rulingMaximum) break;
        if (f.ruling >= rulingMinimum && f.angle >= angleMinimum && f.angle <= angleMaximum)
          return count - 1;
      }
    if (s >= kLargestScreenBlock) return count;
  }
}

CScreenAnalysis::CScreenAnalysis()
    : results_(static_cast<size_t>(kLargestScreenBlock) * kMaxReadings) {
  ++gAnalysesWithPlans;
}

CScreenAnalysis::~CScreenAnalysis() {
  for (fftw_plan& plan : plans_)
    if (plan) fftw_destroy_plan(plan);
  if (--gAnalysesWithPlans == 0) fftw_cleanup();
}

void CScreenAnalysis::Restart() {
  anchorX = anchorY = -1;
  directionX = directionY = 0;
  positionsDone = 0;
}

fftw_plan CScreenAnalysis::PlanFor(int32_t n, double* buffer) {
  if (n < 1 || n > kLargestScreenBlock) return nullptr;
  fftw_plan& plan = plans_[static_cast<size_t>(n)];
  if (!plan)
    plan =
        fftw_plan_dft_r2c_2d(n, n, buffer, reinterpret_cast<fftw_complex*>(buffer), FFTW_ESTIMATE);
  return plan;
}
