#pragma once
// The state of the halftone screen analysis of one open page: a rectangle is
// analysed as square blocks of growing size anchored at one corner, each block
// transformed (FFTW, real to complex, in place) and its strongest spectral
// peak turned into a ruling and an angle per separation. The results of every
// block size and separation are kept so that the analysis can be cut into
// short slices and continued; the transform plans are kept per block size
// until the roam manager goes.

#include <fftw3.h>

#include <array>
#include <cstdint>
#include <vector>

#include "roam/Measurements.h"

inline constexpr int32_t kLargestScreenBlock = 1024;

// The result of one separation slot at one block size.
struct SScreenResult {
  const char* name = nullptr;  // the reading's name; none ends the slots
  float ruling = 0;            // lines per inch, rounded to 0.01
  float angle = 0;             // degrees, rounded to 0.01
  bool active = false;         // to be analysed at this block size
  bool stop = false;           // the analysis pauses after this block size
  bool measured = false;
  bool final = false;  // finalRuling and finalAngle hold the rectangle's result
  float quality = 0;   // 0 to 1, the symmetry of the peak
  int32_t peakColumn = 0;
  int32_t peakRow = 0;
  int32_t blockColumns = 0;
  int32_t blockRows = 0;
  float rulingMinimum = 0;
  float rulingMaximum = 0;
  float angleMinimum = 0;
  float angleMaximum = 0;
  float finalRuling = 0;
  float finalAngle = 0;
};

// The relative time of a transform of each block size (index), 0 for sizes
// too quick to measure.
extern const std::array<int32_t, kLargestScreenBlock> kScreenTransformCost;

// Ruling (lines per inch) and angle (degrees) of the frequency bin
// (column, row) of a block of side n, at the given resolutions; both
// rounded to 0.01.
struct ScreenFrequency {
  double ruling = 0;
  double angle = 0;
};
ScreenFrequency FrequencyOfBin(double column, double row, int32_t n, double xResolution,
                               double yResolution);

// The ruling and angle window the next block sizes have to reach.
struct ScreenWindow {
  double rulingMinimum = 0;
  double rulingMaximum = 0;
  double angleMinimum = 0;
  double angleMaximum = 0;
};
// How many block sizes after the last one cannot place a peak inside the
// window (at most 63; with 63 the cheapest transform size among the next
// sixteen is chosen by the cost table).
int32_t CountSkippableScreenBlocks(const SScreenResult& last, const ScreenWindow& window,
                                   double xResolution, double yResolution);

class CScreenAnalysis {
 public:
  CScreenAnalysis();
  ~CScreenAnalysis();
  CScreenAnalysis(const CScreenAnalysis&) = delete;
  CScreenAnalysis& operator=(const CScreenAnalysis&) = delete;

  // The next analysis starts afresh.
  void Restart();
  // The slots of position p (block size p + 1).
  SScreenResult* Position(int32_t p) {
    return results_.data() + static_cast<size_t>(p) * kMaxReadings;
  }
  // The plan of block size n, made in place on `buffer` when there is none
  // yet (the buffer holds n rows of n / 2 + 1 complex values); null when
  // FFTW cannot make it.
  fftw_plan PlanFor(int32_t n, double* buffer);

  bool wisdomLoaded = false;
  int32_t anchorX = -1;
  int32_t anchorY = -1;
  int32_t directionX = 0;
  int32_t directionY = 0;
  int32_t positionsDone = 0;

 private:
  std::vector<SScreenResult> results_;
  std::array<fftw_plan, kLargestScreenBlock + 1> plans_{};
};
