// Reduced copies made in strips of the page's rows, every strip of every
// channel on a job of its own (see CDownSampleManager::BeginStrips).
//
// A level reducing by whole rows (k source rows to one) makes each of its
// rows from k rows of its source alone, so a strip whose first row is a
// multiple of every level's factor from the page is reduced the same by
// resamplers started at that row as by those that came down the page. The
// strips are whole bands of the source, so that no band is decoded twice:
// a strip is the least common multiple of the levels' factors and the band
// height. The written levels' rows are held until the strips above them are
// done and then written band by band, as the band-by-band production does.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/thread/WorkerPool.h"
#include "roam/DownSampleManager.h"

namespace {

// The rows the written levels hold until their bands are written, at most:
// a run whose copies need more is made band by band.
constexpr int64_t kStripHeldBytes = int64_t{48} << 20;
// An unwritten level passes its rows to the levels below it in buffers of
// about this many bytes (whole rows of every level below).
constexpr int64_t kStripPassBytes = int64_t{256} << 10;
// A strip is cut from at most this many rows.
constexpr int64_t kMaxStripRows = int64_t{1} << 20;
// A run of fewer strips goes band by band: its copies' rows would be
// written (and the overview filled in) in a few large steps.
constexpr int32_t kMinStrips = 8;

}  // namespace

struct CDownSampleManager::StripRun {
  struct Level {
    DownSampleLevel* level = nullptr;
    int32_t parent = -1;  // index in `levels`; -1: the source
    std::vector<int32_t> children;
    int64_t factor = 1;                      // source rows per row of the level
    int32_t passRows = 0;                    // unwritten: rows of its pass buffer
    std::vector<std::vector<uint8_t>> rows;  // written: every row of each channel
  };
  std::vector<Level> levels;  // parents before children
  std::vector<int32_t> tops;
  int64_t stripRows = 0;
  int32_t stripBands = 0;
  int32_t stripCount = 0;
  int32_t channels = 0;
  std::mutex lock;
  int32_t nextJob = 0;  // strip-major: job j is strip j / channels
  std::vector<std::unique_ptr<StripJob>> paused;
  std::vector<int32_t> channelsDone;  // per strip
  int32_t stripsDone = 0;             // the strips before this are done
  bool failed = false;
  std::vector<CPageBuffer::ChannelPlane> planes;  // one per item of a slice
};

struct CDownSampleManager::StripJob {
  int32_t strip = 0;
  int32_t channel = 0;
  int32_t nextBand = 0;
  int32_t endBand = 0;
  struct Level {
    std::unique_ptr<CRasterResampler> resampler;
    std::vector<uint8_t> pass;  // unwritten levels
    RasterBand out;
    bool open = false;
    int32_t firstRow = 0;  // of the level, in this strip
    int32_t endRow = 0;
    int32_t rowsDone = 0;
    int32_t sourceEnd = 0;  // the source row the strip's rows end at
  };
  std::vector<Level> levels;
};

void CDownSampleManager::StripRunDeleter::operator()(StripRun* run) const {
  delete run;
}

bool CDownSampleManager::BeginStrips() {
  if (!channelPool_ || !tree_ || !source_ || IsComposite() || tree_->dotGainPatterns) return false;
  const int32_t channels = source_->channelCount;
  auto run = std::unique_ptr<StripRun, StripRunDeleter>(new StripRun);
  run->channels = channels;
  int64_t align = 1;
  int64_t held = 0;
  bool fits = true;
  // Parents before children, each with its index.
  const auto add = [&](auto&& self, DownSampleLevel* level, int32_t parent) -> void {
    for (DownSampleLevel* l = level; l && fits; l = l->nextSibling.get()) {
      const int32_t index = static_cast<int32_t>(run->levels.size());
      StripRun::Level entry;
      entry.level = l;
      entry.parent = parent;
      entry.factor = int64_t{l->stepFactor} *
                     (parent < 0 ? 1 : run->levels[static_cast<size_t>(parent)].factor);
      const CRasterResampler* r = l->resamplers.empty() ? nullptr : l->resamplers[0].get();
      if (l->stepFactor <= 0 || l->channelCount != channels || !r ||
          static_cast<int32_t>(l->resamplers.size()) != channels ||
          !(r->kind != 0 || r->verticalFactor > 0) || l->sourceBandsConsumed != 0 ||
          l->bandsWritten != 0 || l->bandOpen) {
        fits = false;
        return;
      }
      align = std::lcm(align, entry.factor);
      if (align > kMaxStripRows) fits = false;
      if (l->writer) held += int64_t{l->height} * l->rowBytes * channels;
      run->levels.push_back(std::move(entry));
      if (parent < 0)
        run->tops.push_back(index);
      else
        run->levels[static_cast<size_t>(parent)].children.push_back(index);
      self(self, l->firstChild.get(), index);
    }
  };
  add(add, tree_.get(), -1);
  if (!fits || held > kStripHeldBytes || productionBandHeight_ <= 0) return false;
  const int64_t stripRows = std::lcm(align, int64_t{productionBandHeight_});
  const int32_t bands = (productionHeight_ + productionBandHeight_ - 1) / productionBandHeight_;
  if (stripRows > kMaxStripRows || (productionHeight_ + stripRows - 1) / stripRows < kMinStrips)
    return false;
  // The channels load apart, each band of a channel on its own.
  if (!source_->PrepareChannelsApart()) return false;
  run->stripRows = stripRows;
  run->stripBands = static_cast<int32_t>(stripRows / productionBandHeight_);
  run->stripCount = (bands + run->stripBands - 1) / run->stripBands;
  // The rows held for writing are the run's one large need: without the
  // memory for them the levels are made band by band.
  try {
    run->channelsDone.assign(static_cast<size_t>(run->stripCount), 0);
    for (StripRun::Level& l : run->levels) {
      if (!l.level->writer) continue;
      l.rows.resize(static_cast<size_t>(channels));
      for (std::vector<uint8_t>& plane : l.rows)
        plane.assign(static_cast<size_t>(l.level->height) * l.level->rowBytes, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (StripRun::Level& l : run->levels) {
    if (l.level->writer) continue;
    // Whole blocks of every level below.
    int64_t block = 1;
    for (const int32_t c : l.children)
      block = std::lcm(block, int64_t{run->levels[static_cast<size_t>(c)].level->stepFactor});
    const int64_t rowBytes = std::max(l.level->rowBytes, 4);
    const int64_t blocks = std::max<int64_t>(1, kStripPassBytes / (block * rowBytes));
    l.passRows = static_cast<int32_t>(
        std::min<int64_t>(block * blocks, std::max<int64_t>(block, stripRows / l.factor)));
  }
  strips_ = std::move(run);
  return true;
}

std::unique_ptr<CDownSampleManager::StripJob> CDownSampleManager::NewStripJob(int32_t index) {
  StripRun& run = *strips_;
  auto job = std::make_unique<StripJob>();
  job->strip = index / run.channels;
  job->channel = index % run.channels;
  const int32_t bands = (productionHeight_ + productionBandHeight_ - 1) / productionBandHeight_;
  job->nextBand = job->strip * run.stripBands;
  job->endBand = std::min(bands, job->nextBand + run.stripBands);
  const int64_t first = int64_t{job->strip} * run.stripRows;
  const int64_t end = std::min<int64_t>(productionHeight_, first + run.stripRows);
  job->levels.resize(run.levels.size());
  for (size_t i = 0; i < run.levels.size(); ++i) {
    const StripRun::Level& l = run.levels[i];
    const DownSampleLevel& level = *l.level;
    StripJob::Level& mine = job->levels[i];
    const RasterBand& in = level.sourceBands[static_cast<size_t>(job->channel)];
    const int64_t parentFactor =
        l.parent < 0 ? 1 : run.levels[static_cast<size_t>(l.parent)].factor;
    auto r = NewLevelResampler(level, in, job->channel);
    if (!r) return nullptr;
    r->rowCounter = static_cast<int32_t>(first / parentFactor);
    mine.sourceEnd = static_cast<int32_t>(
        std::min<int64_t>(in.totalRows, (end + parentFactor - 1) / parentFactor));
    mine.resampler = std::move(r);
    mine.firstRow = static_cast<int32_t>(first / l.factor);
    mine.endRow =
        static_cast<int32_t>(std::min<int64_t>(level.height, (end + l.factor - 1) / l.factor));
    if (!level.writer) mine.pass.assign(static_cast<size_t>(l.passRows) * level.rowBytes, 0);
  }
  return job;
}

bool CDownSampleManager::FeedStripLevel(StripJob& job, int32_t index, const RasterBand& in) {
  StripRun::Level& l = strips_->levels[static_cast<size_t>(index)];
  const DownSampleLevel& level = *l.level;
  StripJob::Level& mine = job.levels[static_cast<size_t>(index)];
  CRasterResampler& r = *mine.resampler;
  r.sourceRowInBand = 0;
  for (;;) {
    if (!mine.open) {
      const int32_t row = mine.firstRow + mine.rowsDone;
      const int32_t left = mine.endRow - row;
      // More rows than the strip's: the strip is cut wrongly.
      if (left <= 0) return false;
      mine.out = RasterBand{.width = level.width,
                            .totalRows = level.height,
                            .bitsPerPixel = 8,
                            .rowBytes = level.rowBytes};
      if (level.writer) {
        mine.out.bandRows = left;
        mine.out.data = l.rows[static_cast<size_t>(job.channel)].data() +
                        static_cast<size_t>(row) * level.rowBytes;
      } else {
        mine.out.bandRows = std::min(left, l.passRows);
        mine.out.data = mine.pass.data();
      }
      r.destinationRowInBand = 0;
      mine.open = true;
    }
    r.Run(in, mine.out, nullptr);
    const bool used = r.sourceRowInBand == -1;
    if (r.destinationRowInBand == -1) {
      mine.open = false;
      mine.rowsDone += mine.out.bandRows;
      RasterBand rows = mine.out;
      for (const int32_t child : l.children)
        if (!FeedStripLevel(job, child, rows)) return false;
    }
    if (used) return true;
  }
}

bool CDownSampleManager::RunStripBand(StripJob& job, int32_t item) {
  CPageBuffer::ChannelPlane& plane = strips_->planes[static_cast<size_t>(item)];
  const int32_t band = job.nextBand;
  // The resampler reads 1-bit rows as words in host order.
  if (!source_->LoadChannelBandInto(band, job.channel, true, plane)) return false;
  const RasterBand in{
      .width = productionWidth_,
      .bandRows = std::min(productionBandHeight_, productionHeight_ - productionBandHeight_ * band),
      .totalRows = productionHeight_,
      .bitsPerPixel = productionBits_,
      .rowBytes = productionRowBytes_,
      .data = plane.data.get()};
  for (const int32_t top : strips_->tops)
    if (!FeedStripLevel(job, top, in)) return false;
  ++job.nextBand;
  return true;
}

bool CDownSampleManager::FinishStripJob(StripJob& job) {
  StripRun& run = *strips_;
  // Every level made its rows of the strip from all of its source rows.
  for (const StripJob::Level& mine : job.levels)
    if (mine.open || mine.firstRow + mine.rowsDone != mine.endRow ||
        mine.resampler->rowCounter != mine.sourceEnd)
      return false;
  const std::lock_guard hold(run.lock);
  for (size_t i = 0; i < run.levels.size(); ++i) {
    CRasterResampler& level = *run.levels[i].level->resamplers[static_cast<size_t>(job.channel)];
    const CRasterResampler& strip = *job.levels[i].resampler;
    level.outputTotal += strip.outputTotal;
    level.outputLastColumnTotal += strip.outputLastColumnTotal;
    level.outputLastRowTotal += strip.outputLastRowTotal;
    level.outputCornerTotal += strip.outputCornerTotal;
    level.inputTotal += strip.inputTotal;
  }
  ++run.channelsDone[static_cast<size_t>(job.strip)];
  while (run.stripsDone < run.stripCount &&
         run.channelsDone[static_cast<size_t>(run.stripsDone)] == run.channels)
    ++run.stripsDone;
  return true;
}

bool CDownSampleManager::ProduceStrips(uint64_t start) {
  StripRun& run = *strips_;
  const int32_t jobs = run.stripCount * run.channels;
  const int32_t items = channelPool_ ? std::max(1, channelPool_->ThreadCount()) : 1;
  if (static_cast<int32_t>(run.planes.size()) < items)
    run.planes.resize(static_cast<size_t>(items));
  const auto fail = [&run] {
    const std::lock_guard hold(run.lock);
    run.failed = true;
  };
  // Each item takes a job (one put off by an earlier slice first, the
  // strip nearest the top), makes its bands until the job is done or the
  // tick moves, and puts an unfinished job off for the next slice. Every
  // item makes one band at least while jobs are left.
  const auto item = [&](int32_t i) {
    try {
      std::unique_ptr<StripJob> job;
      bool any = false;
      for (;;) {
        if (!job) {
          int32_t index = -1;
          {
            const std::lock_guard hold(run.lock);
            if (run.failed || (any && platform::Ticks() != start)) return;
            if (!run.paused.empty()) {
              auto at = std::min_element(
                  run.paused.begin(), run.paused.end(), [](const auto& a, const auto& b) {
                    return a->strip * 1024 + a->channel < b->strip * 1024 + b->channel;
                  });
              job = std::move(*at);
              run.paused.erase(at);
            } else if (run.nextJob < jobs) {
              index = run.nextJob++;
            } else {
              return;
            }
          }
          if (!job) job = NewStripJob(index);
          if (!job) {
            fail();
            return;
          }
        }
        if (!RunStripBand(*job, i)) {
          fail();
          return;
        }
        any = true;
        if (job->nextBand >= job->endBand) {
          if (!FinishStripJob(*job)) {
            fail();
            return;
          }
          job.reset();
          continue;
        }
        if (platform::Ticks() != start) {
          const std::lock_guard hold(run.lock);
          run.paused.push_back(std::move(job));
          return;
        }
      }
    } catch (...) {
      fail();  // memory ran out: the copies fail
    }
  };
  if (channelPool_ && items > 1)
    channelPool_->RunBatch(items, item);
  else
    item(0);
  if (run.failed) return false;
  return WriteStripBands();
}

bool CDownSampleManager::WriteStripBands() {
  StripRun& run = *strips_;
  const int32_t bands = (productionHeight_ + productionBandHeight_ - 1) / productionBandHeight_;
  const bool all = run.stripsDone >= run.stripCount;
  for (StripRun::Level& l : run.levels) {
    DownSampleLevel& level = *l.level;
    const int64_t ready =
        all ? level.height
            : std::min<int64_t>(level.height, int64_t{run.stripsDone} * run.stripRows / l.factor);
    if (!level.writer) {
      if (all) level.bandsWritten = level.bandCount;
      continue;
    }
    while (level.bandsWritten < level.bandCount) {
      const int64_t first = int64_t{level.bandsWritten} * level.bandHeight;
      const int32_t rows =
          static_cast<int32_t>(std::min<int64_t>(level.bandHeight, level.height - first));
      if (first + rows > ready) break;
      // The band holds the rows of each channel in turn.
      for (int32_t c = 0; c < level.channelCount; ++c)
        std::memcpy(level.bandBuffer.data() + static_cast<size_t>(c) * rows * level.rowBytes,
                    l.rows[static_cast<size_t>(c)].data() + first * level.rowBytes,
                    static_cast<size_t>(rows) * level.rowBytes);
      if (!WriteLevelBand(level, rows)) return false;
      ++level.bandsWritten;
    }
  }
  for (const int32_t top : run.tops)
    run.levels[static_cast<size_t>(top)].level->sourceBandsConsumed =
        all ? bands : std::min(bands, run.stripsDone * run.stripBands);
  if (all) {
    for (StripRun::Level& l : run.levels) l.rows.clear();
    run.planes.clear();
  }
  return true;
}
