// Production of the reduced copies: the writers of the planned levels, the
// source read band by band in short slices and every level fed from the same
// source band, and the final headers with the measured area coverages.
//
// Memory follows the bands, never the page: the source is opened without a
// band cache, a level holds one band of at most 1 MiB (8 rows at least), and
// the resamplers carry the partial rows between bands.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

#include "colour/InkMixer.h"
#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/clock/Ticks.h"
#include "platform/thread/WorkerPool.h"
#include "roam/DownSampleManager.h"
#include "roam/WorkSpaceManager.h"

namespace {

constexpr const char* kIdentityKey = "/WorkSpaceSource";
constexpr const char* kUnknownCoverage = "-1.000000";
// The composite is drawn a band of rows at a time: the drawing (4 bytes a
// pixel), its three planes and, when inks are mixed, a plane per separation
// take at most this much, whatever the page's width.
constexpr int64_t kCompositeBandBudget = int64_t{24} << 20;
// The channels of a level are resampled side by side only when each reads
// at least this much of its band: smaller runs cost less than waking the
// workers.
constexpr int64_t kSideBySideBytes = int64_t{64} << 10;

// The source's header with one line replaced or inserted after "<<".
std::string WithHeaderLine(const std::string& text, const char* key, const std::string& value) {
  std::string out = text;
  const std::string line = std::string("  ") + key + " " + value;
  const size_t at = out.find(std::string(key) + " ");
  if (at != std::string::npos) {
    const size_t lineStart = out.rfind('\n', at);
    const size_t lineEnd = out.find('\n', at);
    const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    out.replace(from, (lineEnd == std::string::npos ? out.size() : lineEnd) - from, line);
    return out;
  }
  const size_t open = out.find("<<");
  if (open == std::string::npos) return out;
  const size_t lineEnd = out.find('\n', open);
  if (lineEnd == std::string::npos) return out;
  out.insert(lineEnd + 1, line + "\n");
  return out;
}

std::string Number(int64_t v) {
  return std::to_string(v);
}

std::string Real6(double v) {
  char text[64];
  RealToText6(text, v);
  return text;
}

DownSampleLevel* ProgressLevel(DownSampleLevel* first) {
  DownSampleLevel* level = first;
  while (level && level->firstChild) level = level->firstChild.get();
  return level;
}

void ForEachTreeLevel(DownSampleLevel* first, const std::function<bool(DownSampleLevel&)>& visit,
                      bool* ok) {
  for (DownSampleLevel* l = first; l; l = l->nextSibling.get()) {
    if (!visit(*l)) *ok = false;
    ForEachTreeLevel(l->firstChild.get(), visit, ok);
  }
}

}  // namespace

std::unique_ptr<CPageBuffer> CDownSampleManager::MakeCopyReader() {
  return std::make_unique<CRIPPageBuffer>();
}

void CDownSampleManager::Fail() {
  // The writes still running on the pool go first: a writer's fault is
  // read below, and one failing a moment later is said too.
  SettleWrites(nullptr);
  state_ = DownSampleState::kFailed;
  if (source_) sourceErrors_ = source_->Errors();
  KeepWriterFaults(tree_.get());
}

void CDownSampleManager::KeepWriterFaults(DownSampleLevel* first, bool siblings) {
  // A copy that could not be written (the WorkSpace's disk full) is said
  // with the source's faults: without it the view would wait for a level
  // that never comes, without a word. The first copy that failed is
  // named: the others failed on the same disk.
  // A copy's file that could not be opened again between slices fails the
  // same way.
  const auto copyFault = [](const PageError& e) {
    return e.code == PageErrorCode::kWrite || e.code == PageErrorCode::kCreate;
  };
  const auto keep = [&](DownSampleLevel& level) {
    if (!level.writer || std::any_of(sourceErrors_.begin(), sourceErrors_.end(), copyFault))
      return true;
    const PageError& error = level.writer->Output().Error();
    if (copyFault(error) && !error.message.empty()) {
      PageError said = error;
      said.showPath = true;
      sourceErrors_.push_back(said);
    }
    return true;
  };
  if (!siblings) {
    if (first) keep(*first);
    return;
  }
  bool ok = true;
  ForEachTreeLevel(first, keep, &ok);
}

bool CDownSampleManager::BeginProduction(std::unique_ptr<DownSampleLevel> root) {
  producingFinalLevel_ = false;
  rootFactor_ = root->factor;
  bool patterns = false;
  if (rootFactor_ <= 1) {
    if (!OpenSource({}, CPageBuffer::kQuietFlags)) return false;
    // A composite is drawn through each separation's own patterns (see
    // RenderCompositeBand); its bands reach the levels as 8-bit planes.
    if (!IsComposite() && dotGainOn_ && dotGainApplies_ && source_->rasterDepth == 1) {
      source_->SetDotGainSet(true, dotGainSet_);
      patterns = source_->BuildPatternTables(dotGainSet_);
    }
  } else {
    const std::string copy = GetFactorCopyPath(rootFactor_);
    if (copy.empty() || !OpenSource(copy, CPageBuffer::kQuietFlags)) return false;
  }
  productionWidth_ = source_->GetWidth(false);
  productionHeight_ = source_->GetHeight(false);
  productionBandHeight_ = source_->bandHeight;
  productionBits_ = source_->rasterDepth;
  productionRowBytes_ = static_cast<int32_t>(source_->interleavingStyle == InterleavingStyle::kPixel
                                                 ? (int64_t{productionWidth_} + 3) & ~int64_t{3}
                                                 : source_->ComputeBytesInLine());
  if (IsComposite() && rootFactor_ <= 1) {
    int64_t planes = 0;
    for (const CPageBuffer* page : separations_)
      if (page) planes += page->channelCount;
    const int64_t rows =
        std::max<int64_t>(1, kCompositeBandBudget / ((4 + 3 + planes) * int64_t{productionWidth_}));
    // Drawn, not read: the bands of the separations' files do not matter.
    productionBandHeight_ = static_cast<int32_t>(std::min<int64_t>(productionHeight_, rows));
    productionBits_ = 8;
    productionRowBytes_ = productionWidth_;
  }
  if (productionBandHeight_ <= 0 || productionWidth_ <= 0 || productionHeight_ <= 0) return false;
  // A cached copy's columns stand for rootFactor_ page columns each, its
  // last one for what is left of the page; rows likewise.
  productionEdges_ = {};
  if (rootFactor_ > 1) {
    const auto last = [&](int64_t page, int64_t size) {
      return std::clamp<int64_t>(page - (size - 1) * rootFactor_, 1, rootFactor_);
    };
    productionEdges_ = {.column = rootFactor_,
                        .lastColumn = last(sourceWidth_, productionWidth_),
                        .row = rootFactor_,
                        .lastRow = last(sourceHeight_, productionHeight_)};
  }

  headerText_ = source_->headerText;
  // The identity is written with the final header: until then a placeholder
  // of its length, so that a copy left unfinished by a crash never passes
  // for a copy of this source.
  headerText_ = WithHeaderLine(headerText_, kIdentityKey,
                               "(" + std::string(SourceIdentity().size(), '-') + ")");
  if (source_->headerVersion <= 10)
    headerText_ = WithHeaderLine(headerText_, "/PageHeaderVersion", "11");

  for (DownSampleLevel* top = root->firstChild.get(); top; top = top->nextSibling.get())
    if (!OpenLevelWriter(*top, nullptr, patterns) || !OpenLevelWriters(*top)) {
      KeepWriterFaults(root->firstChild.get());
      // The copies begun go with root (AbandonFile): an empty file would
      // pass for a level being made, and the level would never be made
      // again.
      return false;
    }
  strips_.reset();
  tree_ = std::move(root->firstChild);
  rowsDone_ = 0;
  totalRows_ = 0;
  return true;
}

bool CDownSampleManager::OpenLevelWriters(DownSampleLevel& level) {
  for (DownSampleLevel* c = level.firstChild.get(); c; c = c->nextSibling.get())
    if (!OpenLevelWriter(*c, &level, false) || !OpenLevelWriters(*c)) return false;
  return true;
}

bool CDownSampleManager::OpenLevelWriter(DownSampleLevel& level, const DownSampleLevel* parent,
                                         bool patterns) {
  if (level.final) producingFinalLevel_ = true;
  level.dotGainPatterns = patterns;
  level.fedBySource = (parent ? parent->factor : rootFactor_) == 1;
  if (level.produce) {
    level.path = level.stepFactor != 0 ? GetFactorCopyPath(level.factor)
                                       : GetSizeCopyPath(level.width, level.height);
    // A copy that cannot be written where it is named fails the run in
    // words.
    if (PageError refused = CopyPathRefusal(level)) {
      sourceErrors_.push_back(std::move(refused));
      copiesRefused_ = true;
      return false;
    }
    level.writer = std::make_unique<CPGBFileWriter>();
    // Its faults are the run's, which the view says with the page's.
    level.writer->Output().showErrors = false;
    if (!level.writer->Open(level.path.c_str(), level.bandCount, 0, false, source_->offsetsFirst, 8,
                            4, level.bandBytes))
      return false;

    const int32_t version = source_->headerVersion;
    SHeaderEditList main;
    const auto integer = [&](const char* key, int64_t v, int32_t flags = 0) {
      return main.Add(SHeaderEdit::kInteger | flags, key, Number(v).c_str());
    };
    // A key may be missing from the source where the copy's header version
    // does not read it: the layout keys up to version 14, the colour-type
    // keys from version 15 on (they say the layout to the older reader).
    const int32_t layoutKey = version <= 14 ? SHeaderEdit::kOptional : 0;
    const int32_t colourTypeKey = version >= 15 ? SHeaderEdit::kOptional : 0;
    // The stored numbers of the style and family, as the header edits use them.
    const int32_t style = static_cast<int32_t>(source_->interleavingStyle);
    const int32_t space = static_cast<int32_t>(source_->colorantFamily);
    bool ok = integer("/ImageWidth", level.width) && integer("/ImageHeight", level.height) &&
              integer("/BandHeight", level.bandHeight) && integer("/MaxBand", level.bandCount) &&
              integer("/BytesInLine", level.rowBytes) &&
              integer("/DataWidth", int64_t{level.rowBytes} * 8) &&
              integer("/BytesInBand", level.bandBytes) &&
              main.Add(SHeaderEdit::kBoolean, "/HighByteFirst", "false") &&
              integer("/Compressed", 7) && integer("/RasterDepth", 8, layoutKey) &&
              integer("/PackingUnit", 4, version <= 20 ? SHeaderEdit::kOptional : 0);
    const bool composite = IsComposite();
    if (composite) {
      ok = ok && integer("/ColorType", 5, colourTypeKey);
    } else if (style == 2 || style == 4) {
      if (space == 1) ok = ok && integer("/ColorType", 5, colourTypeKey);
      if (space == 2) ok = ok && integer("/ColorType", 6, colourTypeKey);
    }
    if (composite || (style != 1 && style != 3))
      ok = ok && integer("/InterleavingStyle", 3, layoutKey);
    const char* bits = composite                  ? "[\n\t\t8\n\t\t8\n\t\t8\n\t\t0\n\t]"
                       : style == 1 || style == 2 ? "[\n\t\t8\n\t\t0\n\t\t0\n\t\t0\n\t]"
                       : space == 1               ? "[\n\t\t8\n\t\t8\n\t\t8\n\t\t0\n\t]"
                                                  : "[\n\t\t8\n\t\t8\n\t\t8\n\t\t8\n\t]";
    ok = ok && main.Add(SHeaderEdit::kIntegerArray | colourTypeKey, "/ColorBits", bits, 4);
    if (composite) {
      const char* family = colorMode_ == CompositeMode::kCIEXYZ   ? "(DeviceXYZ)"
                           : colorMode_ == CompositeMode::kCIELab ? "(DeviceLab)"
                                                                  : "(DeviceRGB)";
      ok = ok && integer("/NumChannels", 3, layoutKey) &&
           main.Add(SHeaderEdit::kIntegerArray | colourTypeKey, "/ColorValues",
                    "[\n\t\t1\n\t\t2\n\t\t3\n\t\t0\n\t]", 4) &&
           main.Add(SHeaderEdit::kString | layoutKey, "/ColorantFamily", family) &&
           main.Add(SHeaderEdit::kString | colourTypeKey, "/ColorName", "(Composite)");
    }
    // Every reader takes the fractions: a source without them (its
    // resolutions whole) gets them on a line after the whole parts, since a
    // level's resolution seldom is.
    const double xr = level.xResolution, yr = level.yResolution;
    const int32_t xi = static_cast<int32_t>(xr), yi = static_cast<int32_t>(yr);
    ok = ok && integer("/XResolution", xi) &&
         main.AddInsert(SHeaderEdit::kReal, "/XResFrac", Real6(xr - xi).c_str(),
                        SHeaderEdit::kInteger, "/XResolution", "  ") &&
         integer("/YResolution", yi) &&
         main.AddInsert(SHeaderEdit::kReal, "/YResFrac", Real6(yr - yi).c_str(),
                        SHeaderEdit::kInteger, "/YResolution", "  ");
    // Unknown until the copy is finished, written as long as the longest
    // measured value ("99.876543"): the final header replaces these in
    // place, and a page of many channels has no room to grow into.
    std::vector<SHeaderEditList> channels(static_cast<size_t>(level.channelCount));
    for (SHeaderEditList& list : channels)
      ok = ok &&
           (version == 15 ? list.AddInsert(SHeaderEdit::kReal, "/AreaCoverage", kUnknownCoverage,
                                           SHeaderEdit::kInteger, "/ColorantMixing", "\t\t\t")
                          : list.AddInsert(SHeaderEdit::kReal, "/AreaCoverage", kUnknownCoverage,
                                           SHeaderEdit::kReal, "/NeutralDensity", "\t\t\t"));
    // A composite copy's header is the first separation's: its channels are
    // named anew as the display colour's, or the copy's reader would draw
    // its red, green and blue planes in the separations' inks.
    const std::string colorants = composite ? BuildCompositeColorants() : std::string();
    if (!ok ||
        !level.writer->WriteHeader(&main, headerText_.c_str(), 0, nullptr, channels.data(),
                                   level.channelCount, composite ? colorants.c_str() : nullptr))
      return false;
    if (level.final && !level.writer->WriteBandTable(true)) return false;
  }
  return SetUpLevelResamplers(level, parent);
}

bool CDownSampleManager::SetUpLevelResamplers(DownSampleLevel& level,
                                              const DownSampleLevel* parent) {
  const int32_t channels = level.channelCount;
  level.bandBuffer.assign(static_cast<size_t>(level.bandBytes), 0);
  level.sourceBands.assign(static_cast<size_t>(channels), RasterBand{});
  level.destinationBands.assign(static_cast<size_t>(channels), RasterBand{});
  level.resamplers.clear();
  for (int32_t c = 0; c < channels; ++c) {
    RasterBand& in = level.sourceBands[static_cast<size_t>(c)];
    level.sourceEdges = parent ? parent->edges : productionEdges_;
    if (parent) {
      in = RasterBand{.width = parent->width,
                      .totalRows = parent->height,
                      .bitsPerPixel = 8,
                      .rowBytes = parent->rowBytes};
    } else {
      in = RasterBand{.width = productionWidth_,
                      .totalRows = productionHeight_,
                      .bitsPerPixel = productionBits_,
                      .rowBytes = productionRowBytes_};
    }
    level.destinationBands[static_cast<size_t>(c)] = RasterBand{.width = level.width,
                                                                .totalRows = level.height,
                                                                .bitsPerPixel = 8,
                                                                .rowBytes = level.rowBytes};
    auto r = NewLevelResampler(level, in, c);
    if (!r) return false;
    level.edges = r->OutputEdges();
    level.resamplers.push_back(std::move(r));
  }
  return true;
}

std::unique_ptr<CRasterResampler> CDownSampleManager::NewLevelResampler(
    const DownSampleLevel& level, const RasterBand& in, int32_t channel) const {
  auto r = std::make_unique<CRasterResampler>();
  if (!r->Setup(level.stepFactor, in.width, in.totalRows, in.bitsPerPixel, level.width,
                level.height, 8) ||
      !r->SetSourceEdges(level.sourceEdges))
    return nullptr;
  // The sum of the bytes gives a written copy its area coverage; the
  // values of the page itself give it exactly.
  r->sumOutput = level.produce;
  r->sumInput = level.fedBySource;
  if (level.dotGainPatterns) {
    // Off the page is blank paper, which a page whose set bits are paper
    // stores as set bits.
    const CBitPatternTable* table = source_->ChannelPatternTable(channel);
    const auto paper =
        static_cast<uint8_t>(table && table->inverted ? 0xFF : source_->GetBlankValue());
    if (!r->PreparePatternInput(paper, in.width, source_->packingUnit)) return nullptr;
  }
  r->ChooseWorkDepths();
  r->sourceRowInBand = r->destinationRowInBand = 0;
  r->rowsInOutputRow = r->rowCounter = 0;
  return r;
}

bool CDownSampleManager::LoadSourceBand(int32_t index, int32_t rows, bool patterns, bool* ran) {
  *ran = false;
  // The channels of a file of several are decoded side by side on the
  // channel pool, and each channel's job goes on with the first run of the
  // top levels' resamplers of its channel: one wait for the band, not one
  // for its decoding and one per top level.
  CPageBuffer::RunItems sideBySide;
  bool open = channelPool_ != nullptr;
  for (DownSampleLevel* top = tree_.get(); open && top; top = top->nextSibling.get())
    open = OpenLevelBand(*top);
  if (open)
    sideBySide = [this, rows, patterns, ran](int32_t count,
                                             const std::function<void(int32_t)>& load) {
      *ran = true;
      channelPool_->RunBatch(count, [&](int32_t c) {
        load(c);
        const size_t i = static_cast<size_t>(c);
        for (DownSampleLevel* top = tree_.get(); top; top = top->nextSibling.get()) {
          if (c >= top->channelCount) continue;
          RasterBand& in = top->sourceBands[i];
          in.bandRows = rows;
          in.data = source_->GetBandData(c, true, false);
          if (!in.data) continue;
          top->resamplers[i]->sourceRowInBand = 0;
          top->resamplers[i]->Run(in, top->destinationBands[i],
                                  patterns ? source_->ChannelPatternTable(c) : nullptr);
        }
      });
    };
  // The resampler reads 1-bit rows as words in host order.
  if (!source_->LoadBand(index, true, false, sideBySide)) return false;
  if (*ran) return true;
  for (DownSampleLevel* top = tree_.get(); top; top = top->nextSibling.get())
    for (int32_t c = 0; c < top->channelCount; ++c) {
      uint8_t* data = source_->GetBandData(c, true, false);
      if (!data) return false;
      RasterBand& in = top->sourceBands[static_cast<size_t>(c)];
      in.bandRows = rows;
      in.data = data;
      top->resamplers[static_cast<size_t>(c)]->sourceRowInBand = 0;
    }
  return true;
}

void CDownSampleManager::RunChannels(DownSampleLevel& level, bool patterns) {
  const int32_t channels = level.channelCount;
  const auto run = [&](int32_t c) {
    const size_t i = static_cast<size_t>(c);
    level.resamplers[i]->Run(level.sourceBands[i], level.destinationBands[i],
                             patterns ? source_->ChannelPatternTable(c) : nullptr);
  };
  const RasterBand& in = level.sourceBands[0];
  if (channelPool_ && channels > 1 && int64_t{in.bandRows} * in.rowBytes >= kSideBySideBytes) {
    channelPool_->RunBatch(channels, run);
    return;
  }
  for (int32_t c = 0; c < channels; ++c) run(c);
}

bool CDownSampleManager::OpenLevelBand(DownSampleLevel& level) {
  if (level.bandOpen) return true;
  if (level.bandsWritten >= level.bandCount) return false;
  const size_t channels = static_cast<size_t>(level.channelCount);
  const int32_t rows =
      std::min(level.bandHeight, level.height - level.bandHeight * level.bandsWritten);
  for (size_t c = 0; c < channels; ++c) {
    RasterBand& out = level.destinationBands[c];
    out.bandRows = rows;
    out.data = level.bandBuffer.data() + c * static_cast<size_t>(rows) * level.rowBytes;
    level.resamplers[c]->destinationRowInBand = 0;
  }
  level.bandOpen = true;
  return true;
}

bool CDownSampleManager::ProcessLevelBand(DownSampleLevel& level, int32_t sourceBands,
                                          bool patterns, bool ran) {
  const size_t channels = static_cast<size_t>(level.channelCount);
  for (;; ran = false) {
    if (!ran) {
      if (!OpenLevelBand(level)) return false;
      RunChannels(level, patterns);
    }
    const bool used = level.resamplers[0]->sourceRowInBand == -1;
    const bool full = level.resamplers[0]->destinationRowInBand == -1;
    if (used) ++level.sourceBandsConsumed;
    if (full || (used && level.sourceBandsConsumed >= sourceBands)) {
      const int32_t rows = level.destinationBands[0].bandRows;
      for (DownSampleLevel* child = level.firstChild.get(); child;
           child = child->nextSibling.get()) {
        for (size_t c = 0; c < channels; ++c) {
          RasterBand& in = child->sourceBands[c];
          in.bandRows = rows;
          in.data = level.destinationBands[c].data;
          child->resamplers[c]->sourceRowInBand = 0;
        }
        if (!ProcessLevelBand(*child, level.bandCount, false)) return false;
      }
      if (level.writer && !WriteLevelBand(level, rows)) return false;
      ++level.bandsWritten;
      level.bandOpen = false;
    }
    if (used) return true;
  }
}

bool CDownSampleManager::WriteLevelBand(DownSampleLevel& level, int32_t rows) {
  const int32_t slot = level.bandsWritten;
  const int64_t bits = int64_t{level.rowBytes} * 8;
  const int64_t lines = int64_t{rows} * level.channelCount;
  if (!writePool_) return level.writer->WriteBand(slot, level.bandBuffer.data(), bits, lines);
  // The copy's file takes its bands in order: the one before goes first.
  if (!SettleWrites(&level)) return false;
  if (level.writingBuffer.size() != level.bandBuffer.size())
    level.writingBuffer.assign(level.bandBuffer.size(), 0);
  std::swap(level.bandBuffer, level.writingBuffer);
  auto written = std::make_shared<bool>(false);
  CPGBFileWriter* writer = level.writer.get();
  const uint8_t* band = level.writingBuffer.data();
  pendingWrites_.push_back({&level, writePool_->Start([writer, band, slot, bits, lines, written] {
                              try {
                                *written = writer->WriteBand(slot, band, bits, lines);
                              } catch (...) {
                                *written = false;  // memory ran out: the copy fails
                              }
                            }),
                            written});
  return true;
}

bool CDownSampleManager::SettleWrites(const DownSampleLevel* level) {
  bool good = true;
  for (auto at = pendingWrites_.begin(); at != pendingWrites_.end();) {
    if (level && at->level != level) {
      ++at;
      continue;
    }
    at->job.Wait();
    good = good && *at->written;
    at = pendingWrites_.erase(at);
  }
  return good;
}

bool CDownSampleManager::ProcessSlice(bool closeFinalFile) {
  // Whatever ends the slice, no write is left running on the pool.
  struct Settle {
    CDownSampleManager& manager;
    ~Settle() { manager.SettleWrites(nullptr); }
  } settle{*this};
  const bool produced = ProduceSlice(closeFinalFile);
  const bool settled = SettleWrites(nullptr);
  if (produced && settled) return true;
  // The run ends here, its writes settled: the copies begun go with it. A
  // level still holding its writer counts as being made (IsBeingWritten),
  // so the view would never ask for it again, and its file, cut short,
  // would stay in the WorkSpace.
  Fail();
  strips_.reset();
  tree_.reset();
  CloseSource();
  return false;
}

bool CDownSampleManager::ProduceSlice(bool closeFinalFile) {
  if (!tree_ || !source_) {
    Fail();
    return false;
  }
  const int32_t h = productionHeight_, b = productionBandHeight_;
  const int32_t n = (h + b - 1) / b;
  DownSampleLevel& first = *tree_;
  DownSampleLevel* progress = ProgressLevel(&first);
  // The first slice of a run; a run in strips may pass several before its
  // first strip is done, the final level's file closed between them.
  if (first.sourceBandsConsumed == 0 && state_ != DownSampleState::kProducingFinalClosed) {
    rowsDone_ = 0;
    totalRows_ = progress->height;
    state_ = DownSampleState::kProducing;
  }
  const bool patterns = first.dotGainPatterns;
  if (progress->final && state_ == DownSampleState::kProducingFinalClosed && progress->writer &&
      !progress->writer->Reopen())
    return false;
  const uint64_t start = platform::Ticks();
  if (!strips_ && first.sourceBandsConsumed == 0 && !first.bandOpen) BeginStrips();
  if (strips_) {
    if (!ProduceStrips(start)) {
      Fail();
      return false;
    }
  } else if (channelPool_ && writePool_ && !IsComposite() && source_->channelCount > 1 &&
             source_->PrepareChannelsApart()) {
    if (!ProduceChannelsApart(n, start)) {
      Fail();
      return false;
    }
  } else {
    do {
      const int32_t index = first.sourceBandsConsumed;
      const int32_t rows = std::min(b, h - b * index);
      bool ran = false;
      bool ok = IsComposite() && rootFactor_ <= 1 ? RenderCompositeBand(index * b, rows)
                                                  : LoadSourceBand(index, rows, patterns, &ran);
      for (DownSampleLevel* top = tree_.get(); ok && top; top = top->nextSibling.get())
        ok = ProcessLevelBand(*top, n, patterns, ran);
      if (!ok) {
        Fail();
        return false;
      }
    } while (first.sourceBandsConsumed < n && platform::Ticks() == start);
  }
  rowsDone_ = std::min(progress->bandsWritten * progress->bandHeight, progress->height);
  if (first.sourceBandsConsumed >= n) {
    state_ = DownSampleState::kComplete;
  } else if (progress->final) {
    state_ = DownSampleState::kProducing;
    if (closeFinalFile && progress->writer) {
      if (!SettleWrites(progress)) {
        Fail();
        return false;
      }
      if (!progress->writer->Close()) return false;
      state_ = DownSampleState::kProducingFinalClosed;
    }
  }
  return true;
}

uint8_t* CDownSampleManager::LaneBand(DownSampleLevel& level, int32_t band) {
  if (!level.writer) return level.bandBuffer.data();
  DownSampleLevel::LaneWrites& w = *level.laneWrites;
  const std::lock_guard hold(w.lock);
  auto at = w.bands.find(band);
  if (at == w.bands.end()) {
    std::vector<uint8_t> buffer;
    if (!w.spare.empty()) {
      buffer = std::move(w.spare.back());
      w.spare.pop_back();
    }
    buffer.resize(static_cast<size_t>(level.bandBytes), 0);
    at = w.bands.emplace(band, std::move(buffer)).first;
  }
  return at->second.data();
}

void CDownSampleManager::CompleteLaneBand(DownSampleLevel& level, int32_t channel) {
  DownSampleLevel::LaneWrites& w = *level.laneWrites;
  {
    const std::lock_guard hold(w.lock);
    ++w.filled[static_cast<size_t>(channel)];
    const int32_t complete = *std::min_element(w.filled.begin(), w.filled.end());
    if (complete == w.complete) return;
    w.complete = complete;
    if (w.writing) return;
    w.writing = true;
  }
  // One job writes the complete bands in order until none is left.
  auto written = std::make_shared<bool>(true);
  auto job = writePool_->Start([&level, &w, written] {
    const int64_t bits = int64_t{level.rowBytes} * 8;
    for (;;) {
      int32_t band = 0;
      const uint8_t* data = nullptr;
      {
        const std::lock_guard hold(w.lock);
        if (w.writtenUpTo >= w.complete || w.failed) {
          w.writing = false;
          return;
        }
        band = w.writtenUpTo;
        data = w.bands[band].data();
      }
      const int32_t rows = std::min(level.bandHeight, level.height - level.bandHeight * band);
      bool ok = false;
      try {
        ok = level.writer->WriteBand(band, data, bits, int64_t{rows} * level.channelCount);
      } catch (...) {
        ok = false;  // memory ran out: the copy fails
      }
      const std::lock_guard hold(w.lock);
      if (!ok) {
        w.failed = true;
        *written = false;
        continue;
      }
      ++w.writtenUpTo;
      auto node = w.bands.extract(band);
      w.spare.push_back(std::move(node.mapped()));
    }
  });
  const std::lock_guard hold(pendingLock_);
  pendingWrites_.push_back({&level, std::move(job), written});
}

bool CDownSampleManager::ProcessLaneBand(DownSampleLevel& level, int32_t c, int32_t sourceBands,
                                         bool patterns) {
  DownSampleLevel::Lane& lane = level.lanes[static_cast<size_t>(c)];
  const size_t i = static_cast<size_t>(c);
  CRasterResampler& resampler = *level.resamplers[i];
  RasterBand& out = level.destinationBands[i];
  for (;;) {
    if (!lane.bandOpen) {
      if (lane.bandsWritten >= level.bandCount || lanesStopped_) return false;
      const int32_t rows =
          std::min(level.bandHeight, level.height - level.bandHeight * lane.bandsWritten);
      out.bandRows = rows;
      // A written band is the channels' rows one after another, as the
      // file takes them. A level that writes no copy has one buffer for
      // every band, where a channel in the short last band and another
      // still in the band before must not share rows: each channel has the
      // rows of a whole band there.
      const size_t at = static_cast<size_t>(level.writer ? rows : level.bandHeight);
      out.data = LaneBand(level, lane.bandsWritten) + i * at * level.rowBytes;
      resampler.destinationRowInBand = 0;
      lane.bandOpen = true;
    }
    resampler.Run(level.sourceBands[i], out, patterns ? source_->ChannelPatternTable(c) : nullptr);
    const bool used = resampler.sourceRowInBand == -1;
    const bool full = resampler.destinationRowInBand == -1;
    if (used) ++lane.sourceBandsConsumed;
    if (full || (used && lane.sourceBandsConsumed >= sourceBands)) {
      for (DownSampleLevel* child = level.firstChild.get(); child;
           child = child->nextSibling.get()) {
        RasterBand& in = child->sourceBands[i];
        in.bandRows = out.bandRows;
        in.data = out.data;
        child->resamplers[i]->sourceRowInBand = 0;
        if (!ProcessLaneBand(*child, c, level.bandCount, false)) return false;
      }
      if (level.writer) CompleteLaneBand(level, c);
      ++lane.bandsWritten;
      lane.bandOpen = false;
    }
    if (used) return true;
  }
}

bool CDownSampleManager::ProduceChannelsApart(int32_t bands, uint64_t start) {
  const int32_t channels = source_->channelCount;
  bool ok = true;
  ForEachTreeLevel(
      tree_.get(),
      [&](DownSampleLevel& l) {
        if (l.channelCount != channels) return false;
        l.lanes.assign(static_cast<size_t>(channels), {.sourceBandsConsumed = l.sourceBandsConsumed,
                                                       .bandsWritten = l.bandsWritten,
                                                       .bandOpen = l.bandOpen});
        if (!l.writer) return true;
        if (!l.laneWrites) l.laneWrites = std::make_unique<DownSampleLevel::LaneWrites>();
        DownSampleLevel::LaneWrites& w = *l.laneWrites;
        w.filled.assign(static_cast<size_t>(channels), l.bandsWritten);
        w.complete = w.writtenUpTo = l.bandsWritten;
        w.writing = w.failed = false;
        // The open band goes on where it is; the other buffer is a spare.
        w.bands.clear();
        w.bands.emplace(l.bandsWritten, std::move(l.bandBuffer));
        if (!l.writingBuffer.empty()) w.spare.push_back(std::move(l.writingBuffer));
        l.bandBuffer.clear();
        l.writingBuffer.clear();
        return true;
      },
      &ok);
  if (!ok) return false;
  lanesStopped_ = false;
  const bool patterns = tree_->dotGainPatterns;
  const int32_t from = tree_->sourceBandsConsumed;
  const int32_t height = productionHeight_, bandHeight = productionBandHeight_;
  // Bands before `end` are made by every channel; the first always is. A
  // channel more than kLaneDrift bands ahead of the last ends the slice too:
  // the bands the others have not filled are held until they do.
  constexpr int32_t kLaneDrift = 1;
  std::mutex stopLock;
  int32_t end = bands, furthest = from;
  std::vector<int32_t> at(static_cast<size_t>(channels), from);
  std::atomic<bool> failed{false};
  const auto stop = [&] {
    failed = true;
    lanesStopped_ = true;
    const std::lock_guard hold(stopLock);
    end = 0;
  };
  channelPool_->RunBatch(channels, [&](int32_t c) {
    // A channel that fails stops the others at their next band.
    try {
      for (int32_t band = from;; ++band) {
        {
          const std::lock_guard hold(stopLock);
          at[static_cast<size_t>(c)] = band;
          const int32_t last = *std::min_element(at.begin(), at.end());
          if (band > from && end == bands &&
              (platform::Ticks() != start || band - last > kLaneDrift))
            end = furthest + 1;
          if (band >= end) return;
          furthest = std::max(furthest, band);
        }
        bool done = source_->LoadChannelApart(band, c, true);
        const int32_t rows = std::min(bandHeight, height - bandHeight * band);
        for (DownSampleLevel* top = tree_.get(); done && top; top = top->nextSibling.get()) {
          RasterBand& in = top->sourceBands[static_cast<size_t>(c)];
          in.bandRows = rows;
          in.data = source_->GetBandData(c, true, false);
          top->resamplers[static_cast<size_t>(c)]->sourceRowInBand = 0;
          done = in.data && ProcessLaneBand(*top, c, bands, patterns);
        }
        if (!done) {
          stop();
          return;
        }
      }
    } catch (...) {
      stop();  // memory ran out: the copies fail
    }
  });
  // The bands every channel filled are written; every channel made the
  // same bands, and the level goes on from there with its open band in
  // bandBuffer and a spare in writingBuffer.
  const bool written = SettleWrites(nullptr);
  ForEachTreeLevel(
      tree_.get(),
      [&](DownSampleLevel& l) {
        const DownSampleLevel::Lane lane = l.lanes[0];
        for (const DownSampleLevel::Lane& other : l.lanes)
          if (other.bandsWritten != lane.bandsWritten ||
              other.sourceBandsConsumed != lane.sourceBandsConsumed ||
              other.bandOpen != lane.bandOpen)
            return false;
        l.sourceBandsConsumed = lane.sourceBandsConsumed;
        l.bandsWritten = lane.bandsWritten;
        l.bandOpen = lane.bandOpen;
        if (!l.writer) return true;
        DownSampleLevel::LaneWrites& w = *l.laneWrites;
        auto take = [&](std::vector<uint8_t>& into) {
          if (!w.spare.empty()) {
            into = std::move(w.spare.back());
            w.spare.pop_back();
          }
          into.resize(static_cast<size_t>(l.bandBytes), 0);
        };
        if (auto open = w.bands.find(l.bandsWritten); open != w.bands.end())
          l.bandBuffer = std::move(open->second);
        else
          take(l.bandBuffer);
        take(l.writingBuffer);
        // What the channels drifted apart by is not kept.
        w.bands.clear();
        w.spare.clear();
        return true;
      },
      &ok);
  return ok && written && !failed;
}

namespace {

// The share of a channel's pixels that hold ink, in percent: count inked of
// area, turned round where set bits are paper; at least 0.1 with any ink and
// at most 99.9 with any paper.
double CoverageOfCount(int64_t count, int64_t area, bool flip) {
  if (flip) count = area - count;
  count = std::clamp<int64_t>(count, 0, area);
  double coverage = area > 0 ? static_cast<double>(count) * 100.0 / static_cast<double>(area) : 0;
  if (count > 0) coverage = std::max(coverage, 0.1);
  if (count < area) coverage = std::min(coverage, 99.9);
  return coverage;
}

}  // namespace

double CDownSampleManager::LevelCoverage(const DownSampleLevel& level, int32_t channel) const {
  const bool flip = source_->imageNegate != (source_->colorantFamily == ColorantFamily::kRGB);
  // Every reduction of a page covers what the page covers, counted in the
  // page's own pixels: a copy made from the page takes the values the page
  // gave it, one made from a cached copy what that copy recorded of the
  // page.
  if (rootFactor_ > 1) {
    if (const double recorded = source_->GetAreaCoverage(channel); recorded >= 0) return recorded;
  } else if (tree_ && static_cast<size_t>(channel) < tree_->resamplers.size()) {
    const CRasterResampler& top = *tree_->resamplers[static_cast<size_t>(channel)];
    if (top.sumInput && (top.kind != 0 || (top.horizontalFactor > 0 && top.verticalFactor > 0)))
      return CoverageOfCount(static_cast<int64_t>((top.inputTotal + 127) / 255),
                             int64_t{productionWidth_} * productionHeight_, flip);
  }
  // Otherwise from the level's bytes, each weighing the page pixels it
  // stands for (a narrow last column or row fewer than the others).
  const RasterEdges& e = level.edges;
  const int64_t area =
      ((level.width - 1) * e.column + e.lastColumn) * ((level.height - 1) * e.row + e.lastRow);
  const CRasterResampler& r = *level.resamplers[static_cast<size_t>(channel)];
  const int64_t dx = e.lastColumn - e.column, dy = e.lastRow - e.row;
  const int64_t sum = static_cast<int64_t>(r.outputTotal) * e.column * e.row +
                      static_cast<int64_t>(r.outputLastColumnTotal) * dx * e.row +
                      static_cast<int64_t>(r.outputLastRowTotal) * dy * e.column +
                      static_cast<int64_t>(r.outputCornerTotal) * dx * dy;
  return CoverageOfCount((sum + 128) / 255, area, flip);
}

bool CDownSampleManager::WriteFinalHeader(DownSampleLevel& level) {
  if (!level.writer->IsOpen() && !level.writer->Reopen()) return false;
  std::vector<SHeaderEditList> channels(static_cast<size_t>(level.channelCount));
  std::vector<double> coverages;
  bool ok = true;
  for (int32_t c = 0; c < level.channelCount; ++c) {
    const double coverage = LevelCoverage(level, c);
    coverages.push_back(coverage);
    ok = ok && channels[static_cast<size_t>(c)].Add(SHeaderEdit::kReal | SHeaderEdit::kOptional,
                                                    "/AreaCoverage", Real6(coverage).c_str());
  }
  SHeaderEditList main;
  ok = ok && main.Add(SHeaderEdit::kString, kIdentityKey, ("(" + SourceIdentity() + ")").c_str());
  const int32_t n = level.channelCount;
  if (source_->headerVersion <= 14 && (n == 1 || n == 3 || n == 4)) {
    std::string value = n == 3 ? "[\n\t\t3\n\t\t" : n == 4 ? "[\n\t\t4\n\t\t" : "[\n\t\t1\n\t\t";
    for (double c : coverages) value += std::to_string(RoundHalfAway(c)) + "\n\t\t";
    value += n == 3   ? "0\n\t\t0\n\t\t0\n\t\t0\n\t]"
             : n == 4 ? "0\n\t\t0\n\t\t0\n\t]"
                      : "0\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t]";
    ok = ok && main.Add(SHeaderEdit::kIntegerArray | SHeaderEdit::kOptional, "/DeviceSpecifier",
                        value.c_str(), 8);
  }
  return ok && level.writer->RewriteHeader(&main, channels.data(), level.channelCount);
}

bool CDownSampleManager::FinishLevel(DownSampleLevel& level) {
  if (!level.writer) return true;
  const bool header = WriteFinalHeader(level);
  const bool closed = level.writer->Close();
  bool ok = header && closed;
  if (!ok) KeepWriterFaults(&level, false);
  level.writer.reset();
  if (ok) {
    if (workSpace_) {
      workSpace_->AddFile(level.path.c_str(), GetUTCSeconds());
      if (copiesInUse_) workSpace_->MarkInUse(level.path.c_str());
    }
    if (level.factorIndex >= 0 && level.factorIndex < GetFactorCount())
      ready_[static_cast<size_t>(level.factorIndex)] = 1;
  } else {
    // A copy without its final header would be shown for ever: it goes.
    DeleteFile(level.path.c_str());
  }
  level.path.clear();
  return ok;
}

bool CDownSampleManager::FinishProduction() {
  strips_.reset();
  bool ok = true;
  ForEachTreeLevel(
      tree_.get(), [&](DownSampleLevel& l) { return FinishLevel(l); }, &ok);
  tree_.reset();
  CloseSource();
  // The copies just listed may take the WorkSpace past its limit: the
  // oldest copies no page uses go now, not when the next page is shown.
  if (workSpace_) workSpace_->Trim();
  // A copy that could not be finished fails the run: it is not made again
  // at once, and its faults are said.
  state_ = ok ? DownSampleState::kIdle : DownSampleState::kFailed;
  return ok;
}

std::string CDownSampleManager::BuildCompositeColorants() const {
  static const char* const kNames[3][3] = {
      {"Red", "Green", "Blue"}, {"L", "a", "b"}, {"X", "Y", "Z"}};
  const int32_t set = colorMode_ == CompositeMode::kCIELab   ? 1
                      : colorMode_ == CompositeMode::kCIEXYZ ? 2
                                                             : 0;
  std::string out;
  const auto put = [&out](const std::string& piece) { out += piece + "\n"; };
  const auto format = [](const char* pattern, auto... values) {
    std::string text;
    FormatTextAppend(text, pattern, values...);
    return text;
  };
  put("/Colorants");
  put("\t[");
  for (int32_t k = 0; k < 3; ++k) {
    const double rgb[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
    put("\t\t<<");
    put(format("\t\t\t/Channel %d\n", k));
    put(format("\t\t\t/ColorantName %p\n", kNames[set][k]));
    for (const char* key : {"\t\t\t/sRGBOriginal", "\t\t\t/sRGBEquivalent"}) {
      put(key);
      put("\t\t\t[");
      for (double v : rgb) put(format("\t\t\t\t%f\n", v));
      put("\t\t\t]\n");
    }
    put("\t\t\t/SpecialHandling 0");
    put("\t\t\t/CMYKEquivalent");
    put("\t\t\t[");
    const double black = std::min({1 - rgb[0], 1 - rgb[1], 1 - rgb[2]});
    for (double v : {1 - rgb[0] - black, 1 - rgb[1] - black, 1 - rgb[2] - black, black})
      put(format("\t\t\t\t%f\n", v));
    put("\t\t\t]\n");
    put(format("\t\t\t/NeutralDensity %f\n", -1.0));
    put(format("\t\t\t/AreaCoverage %f\n", -1.0));
    put("\t\t>>\n");
  }
  put("\t]\n");
  return out;
}

bool CDownSampleManager::RenderCompositeBand(int32_t first, int32_t rows) {
  const int32_t width = productionWidth_;
  const bool mixed = colorMode_ == CompositeMode::kSpectral ||
                     colorMode_ == CompositeMode::kCIEXYZ || colorMode_ == CompositeMode::kCIELab;
  if (mixed && !inkMixer_) return false;
  std::vector<CPageBuffer*> pages;
  for (CPageBuffer* page : separations_)
    if (page) pages.push_back(page);
  if (pages.empty()) return false;

  // Marked separations are drawn group by group, each group once.
  bool grouped = false;
  int32_t lastKey = 0;
  for (CPageBuffer* page : pages)
    for (int32_t i = 0; i < page->channelCount; ++i)
      if (page->IsSeparationShown(i) && page->GetSeparationMark(i)) grouped = true;
  if (grouped)
    for (CPageBuffer* page : pages)
      for (int32_t i = 0; i < page->channelCount; ++i)
        lastKey = std::max(lastKey, page->GetSeparationGroup(i));
  // The drawn separations fill one plane each, up to the planes a page
  // buffer fills.
  int32_t planeCount = 0;
  for (CPageBuffer* page : pages) planeCount += page->channelCount;
  planeCount = std::min(planeCount, CPageBuffer::kMaxPlanes);

  SCompositeState state;
  bool firstRender = true;
  int32_t planesFilled = 0;
  const int32_t firstKey = grouped ? 0 : RenderRequest::kAllGroups;
  if (!grouped) lastKey = firstKey;
  for (int32_t key = firstKey; key <= lastKey; ++key) {
    for (CPageBuffer* page : pages) {
      bool takesPart = false;
      for (int32_t i = 0; i < page->channelCount; ++i)
        if (page->IsSeparationShown(i) && (!grouped || page->GetSeparationGroup(i) == key))
          takesPart = true;
      if (!takesPart) continue;
      // The copy shows the page as printed, whatever the view's settings.
      const bool negative = page->GetDisplayNegative();
      const bool grey = page->greyDisplay, halfBlack = page->halfBlack,
                 halfStrength = page->halfStrength;
      const int32_t mode = page->colorMode, reduction = page->GetDrawReduction();
      const int32_t ax = page->xAspectFactor, ay = page->yAspectFactor;
      const bool dotGain = page->dotGainOn;
      const DotGainSet ownDotGain = page->requestedDotGainSet;
      const bool tones = page->toneCurvesOn;
      const ToneCurveSet ownTones = page->toneCurveSet;
      page->SetDotGainSet(dotGainOn_, dotGainSet_);
      page->SetToneCurveSet(toneCurvesOn_, toneCurveSet_);
      page->SetDisplayNegative(negative_);
      page->SetGreyDisplay(false);
      page->SetHalfBlack(false);
      page->SetHalfStrength(false);
      page->SetColorMode(static_cast<int32_t>(colorMode_));
      page->SetDrawReduction(1);
      page->ComputeStretch(false);
      RenderRequest q;
      q.x0 = 0;
      q.y0 = first;
      q.x1 = width - 1;
      q.y1 = first + rows - 1;
      q.preview = &renderBitmap_;
      q.state = &state;
      q.first = firstRender;
      q.paper = paper_;
      q.groupKey = grouped ? key : RenderRequest::kAllGroups;
      if (mixed) {
        q.mixPlanes = &inkBitmap_;
        q.planeCount = planeCount;
        q.planeCounter = &planesFilled;
      }
      const bool drawn = page->Render(q);
      page->SetDisplayNegative(negative);
      page->SetGreyDisplay(grey);
      page->SetHalfBlack(halfBlack);
      page->SetHalfStrength(halfStrength);
      page->SetColorMode(mode);
      page->SetDrawReduction(reduction);
      page->xAspectFactor = ax;
      page->yAspectFactor = ay;
      page->SetDotGainSet(dotGain, ownDotGain);
      page->SetToneCurveSet(tones, ownTones);
      if (!drawn) return false;
      firstRender = false;
    }
  }
  if (mixed) {
    if (firstRender || !inkMixer_->MixImage(renderBitmap_, inkBitmap_, false, true)) return false;
  } else {
    if (firstRender) {
      if (!renderBitmap_.Allocate(width, rows, 4)) return false;
      const uint32_t paper = (uint32_t{static_cast<uint8_t>(paper_.red * 255 + 0.5f)} << 16) |
                             (uint32_t{static_cast<uint8_t>(paper_.green * 255 + 0.5f)} << 8) |
                             uint32_t{static_cast<uint8_t>(paper_.blue * 255 + 0.5f)};
      CPageBuffer::FillPixels(renderBitmap_.Pixels(), renderBitmap_.PlaneBytes(), paper);
    } else {
      pages[0]->ResolvePreview(&renderBitmap_, state);
    }
    if (!renderBitmap_.SplitPlanes()) return false;
  }
  if (renderBitmap_.Width() != width || renderBitmap_.Height() < rows) return false;
  for (DownSampleLevel* top = tree_.get(); top; top = top->nextSibling.get())
    for (int32_t c = 0; c < 3 && c < top->channelCount; ++c) {
      RasterBand& in = top->sourceBands[static_cast<size_t>(c)];
      in.bandRows = rows;
      in.data = renderBitmap_.Plane(c);
      top->resamplers[static_cast<size_t>(c)]->sourceRowInBand = 0;
    }
  return true;
}
