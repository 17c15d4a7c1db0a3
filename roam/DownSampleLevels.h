#pragma once
// The plan of the reduced copies of one page: a tree of reduction levels whose
// root is the full-size page (or the cached copy production starts from).
// Each chain below the root halves the page until both sides are below 512
// pixels (the chains of 3, 5 and 7 take one such step first); a level marked
// produce is a copy to write, the others are computed on the way to a deeper
// one. Planning is pure arithmetic on sizes and is kept apart from the files.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "raster/RasterResampler.h"

class CPGBFileWriter;

// What the options let a manager write.
enum class DownSampleLevelOption : int32_t {
  kNone = 1,        // nothing
  kViewLimit = 2,   // copies smaller than the view in both directions
  kResolution = 3,  // copies below 192 pixels per inch in both directions
  kAll = 4,
  kOneLevel = 6,  // the copy whose factor index is the option's parameter
  kServer = 7,    // as kAll
};

enum class DownSampleState : int32_t {
  kStarted = 1,  // planned, no slice yet
  kProducing = 2,
  kProducingFinalClosed = 3,  // producing; the final level's file closed between slices
  kComplete = 5,              // every source band consumed; the copies await finishing
  kIdle = 6,                  // nothing to write: all cached, finished or stopped
  kFailed = 7,
};

// The band of a level is held within this many bytes unless the 8-row
// minimum needs more.
inline constexpr int64_t kLevelBandBytes = 1 << 20;
inline constexpr int32_t kMinimumLevelBandRows = 8;
// A chain ends at the first level whose sides are both below this.
inline constexpr int32_t kFinalLevelSide = 512;

struct DownSampleLevel {
  DownSampleLevel();
  ~DownSampleLevel();
  DownSampleLevel(const DownSampleLevel&) = delete;
  DownSampleLevel& operator=(const DownSampleLevel&) = delete;

  bool produce = false;
  bool final = false;
  bool dotGainPatterns = false;
  bool fedBySource = false;
  int32_t factor = 1;      // from the full-size page; 0 for a resolution level
  int32_t stepFactor = 1;  // from the parent; 0 for a resolution level
  int32_t factorIndex = 0;
  double xScale = 1;
  double yScale = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t bandBytes = 0;
  int32_t bandHeight = 0;
  int32_t dataWidth = 0;
  int32_t bandCount = 0;
  int32_t bitsPerSample = 8;
  int32_t channelCount = 1;
  double xResolution = 0;
  double yResolution = 0;
  // The page pixels its source's columns and rows stand for, and its own
  // (set up with its resamplers): reductions and area coverage weigh a
  // narrow last column or row by them.
  RasterEdges sourceEdges;
  RasterEdges edges;

  // Production (see DownSampleManager.h).
  int32_t sourceBandsConsumed = 0;
  int32_t bandsWritten = 0;
  std::vector<RasterBand> sourceBands;       // per channel
  std::vector<RasterBand> destinationBands;  // per channel
  std::vector<std::unique_ptr<CRasterResampler>> resamplers;
  std::vector<uint8_t> bandBuffer;
  // The band handed to a writer thread while the next one is filled.
  std::vector<uint8_t> writingBuffer;
  bool bandOpen = false;
  std::string path;
  std::unique_ptr<CPGBFileWriter> writer;

  // Production of the channels apart (DownSampleProduction.cpp): each
  // channel's own place in the level's bands, and the bands every channel
  // has filled, written in order while the channels go on.
  struct Lane {
    int32_t sourceBandsConsumed = 0;
    int32_t bandsWritten = 0;  // bands this channel filled
    bool bandOpen = false;
  };
  std::vector<Lane> lanes;
  struct LaneWrites {
    std::mutex lock;
    std::vector<int32_t> filled;  // bands each channel filled
    int32_t complete = 0;         // bands before this are filled by every channel
    int32_t writtenUpTo = 0;      // bands before this are written
    bool writing = false;         // a job of the write pool writes them
    bool failed = false;
    // The buffers of the bands not written yet, by band, and spare ones:
    // no channel waits for another's band to be written.
    std::map<int32_t, std::vector<uint8_t>> bands;
    std::vector<std::vector<uint8_t>> spare;
  };
  std::unique_ptr<LaneWrites> laneWrites;

  std::unique_ptr<DownSampleLevel> nextSibling;
  std::unique_ptr<DownSampleLevel> firstChild;

  int32_t ChildCount() const;
  // Appends a child after the existing ones.
  DownSampleLevel& AddChild(std::unique_ptr<DownSampleLevel> child);
  // Closes the writer of an unfinished copy and deletes its file.
  void AbandonFile();
};

// Fills the level's geometry from its parent's for an integer step factor.
void ComputeLevelGeometry(DownSampleLevel& level, const DownSampleLevel& parent, int32_t step);
// The same for a level at scales sx, sy of its parent.
void ComputeScaledGeometry(DownSampleLevel& level, const DownSampleLevel& parent, double sx,
                           double sy);
// Round to the nearest integer, halves away from zero.
int32_t RoundHalfAway(double v);

// Adds a chain below `parent`: the first step from the table, then the table's
// last step until a level has both sides below 512. `finalLevel` is the final
// level found so far (null before the first chain). Answers the number of
// levels that keep the produce mark.
int32_t PlanChain(DownSampleLevel& parent, std::span<const int32_t> steps,
                  DownSampleLevel*& finalLevel);

// Depth first: a level keeps its produce mark only when `keep` says so; a
// level without the mark and without children is removed.
void PruneLevels(DownSampleLevel& root, const std::function<bool(const DownSampleLevel&)>& keep);

// Replaces every level below the root that is not written and has exactly
// one child by that child when their combined step is 4, 6, 8, 16 or 32.
void MergeSkippedLevels(DownSampleLevel& root);

// Visits every level below `root`, depth first, parents before children.
void ForEachLevel(DownSampleLevel& root, const std::function<void(DownSampleLevel&)>& visit);
