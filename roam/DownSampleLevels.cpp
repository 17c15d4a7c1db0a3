/*
 * Builds and trims the tree of reduction levels. PlanChain hangs levels below a parent, each sized
 * from the one above; PruneLevels then drops branches that lead to no copy, and MergeSkippedLevels
 * folds unwritten steps into their child. Merging relies on the marks and child counts that
 * pruning leaves. Each link owns its level, so overwriting a link destroys the level it held.
 */
#include "roam/DownSampleLevels.h"

#include <algorithm>
#include <cmath>

#include "foundation/FileUtils.h"
#include "pagebuffer/writer/PGBFileWriter.h"

DownSampleLevel::DownSampleLevel() = default;

DownSampleLevel::~DownSampleLevel() {
  AbandonFile();
  // Siblings are released one by one rather than recursively.
  while (nextSibling) nextSibling = std::move(nextSibling->nextSibling);
}

int32_t DownSampleLevel::ChildCount() const {
  int32_t n = 0;
  for (const DownSampleLevel* c = firstChild.get(); c; c = c->nextSibling.get()) ++n;
  return n;
}

DownSampleLevel& DownSampleLevel::AddChild(std::unique_ptr<DownSampleLevel> child) {
  std::unique_ptr<DownSampleLevel>* link = &firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = std::move(child);
  return **link;
}

void DownSampleLevel::AbandonFile() {
  // A level still holding its writer is unfinished, also when its file is
  // closed between slices.
  if (!writer) return;
  // Closed before its file is deleted; the reset makes a second call do nothing.
  writer->Close();
  writer.reset();
  if (!path.empty()) DeleteFile(path.c_str());
}

int32_t RoundHalfAway(double v) {
  return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

namespace {

void FinishGeometry(DownSampleLevel& level, int32_t channels) {
  level.channelCount = channels;
  level.bitsPerSample = 8;
  level.rowBytes = (level.width + 3) & ~3;
  // At least 4, so a level of zero width cannot cause a division by zero below.
  const int64_t rowBytes = std::max(level.rowBytes, 4);
  // With 3 channels of 5000 bytes a row, the band is cut to 1048576 / 15000 = 69 rows.
  if (int64_t{level.bandHeight} * rowBytes * channels > kLevelBandBytes)
    level.bandHeight = static_cast<int32_t>(kLevelBandBytes / (channels * rowBytes));
  if (level.bandHeight < kMinimumLevelBandRows) level.bandHeight = kMinimumLevelBandRows;
  level.bandBytes = level.bandHeight * level.rowBytes * channels;
  level.dataWidth = level.rowBytes * 8;
  level.bandCount = (level.height + level.bandHeight - 1) / level.bandHeight;
}

int32_t CeilDiv(int32_t a, int32_t b) {
  return static_cast<int32_t>((int64_t{a} + b - 1) / b);
}

}  // namespace

// Sizes round up so that a partial last column or row keeps a pixel: 1001 halves to 501.
// Resolutions are divided exactly.
void ComputeLevelGeometry(DownSampleLevel& level, const DownSampleLevel& parent, int32_t step) {
  level.width = CeilDiv(parent.width, step);
  level.height = CeilDiv(parent.height, step);
  level.bandHeight = std::max(1, CeilDiv(parent.bandHeight, step));
  level.xResolution = parent.xResolution / step;
  level.yResolution = parent.yResolution / step;
  FinishGeometry(level, parent.channelCount);
}

void ComputeScaledGeometry(DownSampleLevel& level, const DownSampleLevel& parent, double sx,
                           double sy) {
  level.xScale = sx;
  level.yScale = sy;
  level.width = std::max(1, RoundHalfAway(parent.width * sx));
  level.height = std::max(1, RoundHalfAway(parent.height * sy));
  // Enlarging keeps the parent's band height, so bands do not gain rows with the scale.
  level.bandHeight =
      sy < 1 ? std::max(1, RoundHalfAway(parent.bandHeight * sy)) : parent.bandHeight;
  level.xResolution = parent.xResolution * sx;
  level.yResolution = parent.yResolution * sy;
  FinishGeometry(level, parent.channelCount);
}

// The last step must be above 1, or a large page would never reach the final size.
int32_t PlanChain(DownSampleLevel& parent, std::span<const int32_t> steps,
                  DownSampleLevel*& finalLevel) {
  if (steps.empty()) return 0;
  DownSampleLevel* above = &parent;
  int32_t kept = 0;
  for (size_t i = 0;; ++i) {
    // Steps {3, 2} run 3, 2, 2 and so on, giving factors 3, 6, 12.
    const int32_t step = steps[std::min(i, steps.size() - 1)];
    auto made = std::make_unique<DownSampleLevel>();
    ComputeLevelGeometry(*made, *above, step);
    made->factor = above->factor * step;
    made->stepFactor = step;
    made->produce = true;
    DownSampleLevel& level = above->AddChild(std::move(made));
    if (level.width < kFinalLevelSide && level.height < kFinalLevelSide) {
      if (!finalLevel) {
        level.final = true;
        finalLevel = &level;
        ++kept;
      } else if (level.width > finalLevel->width && level.height > finalLevel->height) {
        ++kept;
      } else {
        // A 4000 x 3000 page ends its halving chain at 500 x 375; the chain of 3 ends at 334 x
        // 250, which is smaller and so not written.
        level.produce = false;
      }
      return kept;
    }
    ++kept;
    above = &level;
  }
}

void PruneLevels(DownSampleLevel& root, const std::function<bool(const DownSampleLevel&)>& keep) {
  std::unique_ptr<DownSampleLevel>* link = &root.firstChild;
  while (*link) {
    DownSampleLevel& level = **link;
    // Children go first, so a level left without any can be removed in the same pass.
    PruneLevels(level, keep);
    if (level.produce && !keep(level)) level.produce = false;
    if (!level.produce && !level.firstChild) {
      // Taken out before the link is overwritten, which destroys level. The link stays put, so the
      // next sibling is examined in its turn.
      std::unique_ptr<DownSampleLevel> next = std::move(level.nextSibling);
      *link = std::move(next);
    } else {
      link = &level.nextSibling;
    }
  }
}

void MergeSkippedLevels(DownSampleLevel& root) {
  for (std::unique_ptr<DownSampleLevel>* link = &root.firstChild; *link;
       link = &(*link)->nextSibling) {
    // Repeats because the child moved up may be skipped too: steps 2, 2, 2 become 4, then 8. Steps
    // 3, 2, 2 stop at 6, as 12 is not accepted.
    for (;;) {
      DownSampleLevel& level = **link;
      if (level.produce || level.ChildCount() != 1) break;
      const int32_t combined = level.stepFactor * level.firstChild->stepFactor;
      if (combined != 4 && combined != 6 && combined != 8 && combined != 16 && combined != 32)
        break;
      std::unique_ptr<DownSampleLevel> child = std::move(level.firstChild);
      child->stepFactor = combined;
      // An only child has no siblings to lose, so it takes over the level's. Its factor still
      // counts from the full page and stays.
      child->nextSibling = std::move(level.nextSibling);
      *link = std::move(child);
    }
    MergeSkippedLevels(**link);
  }
}

// The visitor may change a level's fields but must not unlink it, as the walk goes on from it.
void ForEachLevel(DownSampleLevel& root, const std::function<void(DownSampleLevel&)>& visit) {
  for (DownSampleLevel* c = root.firstChild.get(); c; c = c->nextSibling.get()) {
    visit(*c);
    ForEachLevel(*c, visit);
  }
}
