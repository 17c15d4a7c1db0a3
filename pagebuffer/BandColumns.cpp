// Band views of some columns: a tile narrower than the page decodes the
// columns it draws, not whole rows, from an index of the band's code made
// once and kept. The decoded columns of a band are kept beside the band
// cache's slots (the latest columns of each band, within the decoded
// limit), shared with the views that read them, so that the cache's whole
// bands, their pins and the memory purge are as they were.
#include <algorithm>
#include <cstring>

#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"

namespace {

// A block from AllocateBlock shared by the views that read it.
std::shared_ptr<uint8_t> SharedBlock(int64_t bytes) {
  auto* block = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(bytes)));
  if (!block) return nullptr;
  return std::shared_ptr<uint8_t>(block, [](uint8_t* p) { FreeBlock(p); });
}

}  // namespace

BandColumns CPageBuffer::ColumnsOfPixels(int64_t x0, int64_t x1) const {
  const int64_t line = ComputeBytesInLine();
  BandColumns c;
  if (rasterDepth == 1) {
    // Realigned rows read the word after the last; dot gain reads a word
    // on either side of the region.
    c.firstByte = (x0 / 32 - 1) * 4;
    c.endByte = (x1 / 32 + 3) * 4;
  } else {
    c.firstByte = x0 * (rasterDepth / 8);
    c.endByte = (x1 + 1) * (rasterDepth / 8);
  }
  c.firstByte = std::max<int64_t>(c.firstByte, 0);
  c.endByte = std::min(c.endByte, line);
  if (c.endByte <= c.firstByte) return {};
  return c;
}

int64_t CPageBuffer::GetBandIndexBytes() const {
  const std::lock_guard hold(CacheLock());
  return indexBytes_;
}

int64_t CPageBuffer::GetDecodedColumnBytes() const {
  const std::lock_guard hold(CacheLock());
  return columnBytes_;
}

void CPageBuffer::FreeColumns(bool indexes) {
  for (SlotColumns& c : slotColumns_) {
    c.block.reset();
    c.bytes = 0;
    if (indexes) {
      c.index.reset();
      c.listed = false;
    }
  }
  columnBytes_ = 0;
  if (indexes) {
    indexBytes_ = 0;
    columnSlots_.clear();
  }
}

void CPageBuffer::KeepColumnsOfRows(int64_t firstRow, int64_t lastRow) {
  const std::lock_guard hold(CacheLock());
  screenRows_ = {firstRow, lastRow};
  TrimColumns(-1);
}

void CPageBuffer::ListColumnSlot(int32_t s) {
  SlotColumns& c = slotColumns_[static_cast<size_t>(s)];
  if (c.listed) return;
  columnSlots_.push_back(s);
  c.listed = true;
}

void CPageBuffer::TrimColumns(int32_t keep) {
  // Where the rows being drawn, held or shown are known, the indexes and
  // decoded columns of bands outside them go with them (a drag would
  // otherwise keep those of every band it passed); those a view or a
  // decoding still holds stay. Then decoded columns to the decoded limit
  // and indexes to their own, least recently viewed first. Only the slots
  // listed as holding something are visited: a page has thousands.
  const int32_t perChannel = GetBandsPerChannel();
  auto known = [](const std::pair<int64_t, int64_t>& rows) { return rows.first <= rows.second; };
  const bool rowsKnown = known(drawnRows_) || known(heldRows_) || known(screenRows_);
  auto meets = [&](int32_t s, const std::pair<int64_t, int64_t>& rows) {
    if (perChannel <= 0 || !known(rows)) return false;
    const int64_t first = int64_t{s % perChannel} * bandHeight;
    return first <= rows.second && rows.first <= first + bandHeight - 1;
  };
  auto inRows = [&](int32_t s) {
    return meets(s, drawnRows_) || meets(s, heldRows_) || meets(s, screenRows_);
  };
  auto slot = [&](int32_t s) -> SlotColumns& { return slotColumns_[static_cast<size_t>(s)]; };
  // Entries of slots that hold nothing (or are gone) leave the list.
  std::erase_if(columnSlots_, [&](int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= slotColumns_.size()) return true;
    SlotColumns& c = slot(s);
    if (c.block || c.index) return false;
    c.listed = false;
    return true;
  });
  if (rowsKnown)
    for (const int32_t s : columnSlots_) {
      SlotColumns& c = slot(s);
      if (s == keep || inRows(s)) continue;
      if (c.block && c.block.use_count() == 1) {
        columnBytes_ -= c.bytes;
        c.block.reset();
        c.bytes = 0;
      }
      if (c.index) {
        indexBytes_ -= c.index->Bytes();
        c.index.reset();
      }
    }
  for (const bool beyondRows : {true, false}) {
    const int64_t limit = beyondRows ? kColumnsBeyondRows : DecodedLimit();
    while (columnBytes_ > limit) {
      int32_t oldest = -1;
      for (const int32_t s : columnSlots_) {
        const SlotColumns& c = slot(s);
        if (s == keep || !c.block || c.block.use_count() > 1 || (beyondRows && inRows(s))) continue;
        if (oldest < 0 || c.lastUse < slot(oldest).lastUse) oldest = s;
      }
      if (oldest < 0) break;
      SlotColumns& c = slot(oldest);
      columnBytes_ -= c.bytes;
      c.block.reset();
      c.bytes = 0;
    }
  }
  // The indexes of the screen's bands stay whatever their bytes (about
  // 2.4 % of the bands' decoded bytes): a screen whose indexes were more
  // than the limit (a plate of 12 or 16 inks at 25 %) dropped the least
  // recently used of them at every band, and every frame made them all
  // again, a pass over each band's whole code.
  while (indexBytes_ > kMaxBandIndexBytes) {
    int32_t oldest = -1;
    for (const int32_t s : columnSlots_) {
      const SlotColumns& c = slot(s);
      if (s == keep || !c.index || meets(s, screenRows_)) continue;
      if (oldest < 0 || c.indexUse < slot(oldest).indexUse) oldest = s;
    }
    if (oldest < 0) break;
    SlotColumns& c = slot(oldest);
    indexBytes_ -= c.index->Bytes();
    c.index.reset();
  }
}

std::optional<BandView> CPageBuffer::ViewBandColumns(int32_t bandIndex, int32_t channel,
                                                     BandColumns columns,
                                                     SColumnsScratch* scratch) {
  if (!DecodesColumns() || !IsCached() ||
      (interleavingStyle != InterleavingStyle::kChannel &&
       interleavingStyle != InterleavingStyle::kSingle))
    return std::nullopt;
  if (interleavingStyle != InterleavingStyle::kChannel) channel = 0;
  const SBandGeometry g = BandGeometry(bandIndex);
  // Whole 8-byte units (some readers exchange the halves of each), and
  // whole rows when the columns are most of them.
  columns.firstByte = std::max<int64_t>(columns.firstByte, 0) & ~int64_t{7};
  columns.endByte = std::min(g.bytesInLine, (columns.endByte + 7) & ~int64_t{7});
  const int64_t width = columns.endByte - columns.firstByte;
  if (width <= 0 || 2 * width > g.bytesInLine || g.bandRows <= 0) return std::nullopt;

  std::unique_lock hold(CacheLock());
  const int32_t s = SlotOf(bandIndex, channel);
  if (s < 0) return BandView();
  if (cacheTable.slotCount == 0 && !AllocateSlots(static_cast<int32_t>(GetSlotCount())))
    return BandView();
  if (!registered_) {
    if (!RegisterCacheTable(&cacheTable)) return BandView();
    registered_ = true;
  }
  if (slotColumns_.size() != static_cast<size_t>(cacheTable.slotCount))
    slotColumns_.resize(static_cast<size_t>(cacheTable.slotCount));
  if (!AwaitSlot(hold, s)) return BandView();
  SBandCacheSlot& slot = cacheTable.slots[s];
  // A band the cache holds whole, a blank band and a raw one are viewed
  // whole.
  if ((slot.decodedBlock && slot.decodedSize > 0) || GetBandSize(s) == 0 || !IsBandCompressed(s))
    return std::nullopt;
  slot.lastUse = platform::Ticks();
  NoteUse(s);
  SetCacheTableStamp(&cacheTable, slot.lastUse);
  SlotColumns* held = &slotColumns_[static_cast<size_t>(s)];
  std::shared_ptr<uint8_t> unkept;
  if (!(held->block && held->columns.Covers(columns))) {
    // Columns are decoded into the caller's scratch where the page does
    // not hold the screen's decoded bands: a screen too large for them.
    SColumnsScratch* into = keptDecodedBytes_ > 0 ? nullptr : scratch;
    bool good = false;
    {
      ClaimedSlot claim(*this, hold, s);
      good = claim.Run(
          [&] { return DecodeColumnsOfClaimedSlot(claim, bandIndex, columns, into, unkept); });
    }
    if (!good) return BandView();
    held = &slotColumns_[static_cast<size_t>(s)];
  }
  BandColumns viewed = columns;
  std::shared_ptr<const uint8_t> block = unkept;
  if (!unkept) {
    held->lastUse = ++useCounter_;
    viewed = held->columns;
    block = held->block;
  }
  const int64_t viewedWidth = viewed.endByte - viewed.firstByte;
  BandView view;
  view.band = bandIndex;
  view.channel = channel;
  view.bandRows = g.bandRows;
  view.firstByte = viewed.firstByte;
  view.bytesInLine = viewedWidth;
  view.bytesInBand = view.decodedSize = viewedWidth * g.bandRows;
  view.data_ = block.get();
  view.blank_ = std::move(block);
  return view;
}

bool CPageBuffer::DecodeColumnsOfClaimedSlot(ClaimedSlot& claim, int32_t bandIndex,
                                             BandColumns columns, SColumnsScratch* scratch,
                                             std::shared_ptr<uint8_t>& unkept) {
  const int32_t s = claim.Slot();
  const SBandGeometry g = BandGeometry(bandIndex);
  const int64_t e = GetBandSize(s);
  const int64_t bytes = (columns.endByte - columns.firstByte) * g.bandRows;
  SlotColumns& claimed = slotColumns_[static_cast<size_t>(s)];
  std::shared_ptr<const CBandIndex> index = claimed.index;
  if (claimed.block && !scratch) {
    // Replaced by the columns asked for; views reading them keep them.
    columnBytes_ -= claimed.bytes;
    claimed.block.reset();
    claimed.bytes = 0;
  }
  SBandCacheSlot* slot = &cacheTable.slots[s];
  BlockPtr<uint8_t> stored(static_cast<uint8_t*>(slot->storedBlock));
  if (stored) {
    cacheTable.storedTotal -= cacheTable.Charge(slot->storedSize);
    slot->storedBlock = nullptr;
    slot->storedSize = 0;
  }
  claim.CountDecoding(bytes);

  claim.Unlock();
  const uint8_t* source = stored ? stored.get() : StoredBandInPlace(s);
  bool good = true;
  if (!source) {
    stored = AllocateBlockOf<uint8_t>(e + kBandSlack);
    good = stored != nullptr;
    if (good) {
      std::memset(stored.get() + e, 0, kBandSlack);
      good = ReadBand(s, stored.get(), e);
      source = stored.get();
      if (!good) {
        // A failed read's bytes are not the band's code: not kept.
        stored.reset();
        source = nullptr;
      }
    }
  }
  const int64_t bitsPerLine = g.bytesInLine * 8;
  bool builtIndex = false;
  if (good && !index) {
    index = IndexBand(source, e, bitsPerLine, g.bandRows, highByteFirst, s);
    good = index != nullptr;
    builtIndex = good;
  }
  std::shared_ptr<uint8_t> block;
  if (good && scratch) {
    // The scratch's block unless a view still reads it.
    if (!(scratch->block && scratch->block.use_count() == 1 && scratch->bytes >= bytes)) {
      scratch->block.reset();
      scratch->block = SharedBlock(bytes + kBandSlack);
      scratch->bytes = scratch->block ? bytes : 0;
    }
    block = scratch->block;
  } else if (good) {
    block = SharedBlock(bytes + kBandSlack);
  }
  good = block && DecompressBandColumns(block.get(), *index, columns, source, e, highByteFirst, s);
  if (block) std::memset(block.get() + bytes, 0, kBandSlack);
  if (!stored && StoredBandInPlaceCut(source)) {
    // Read past the end of a file cut short while it was read: decoded
    // from zeros, not the file's bytes, nor is an index made from them
    // kept. A decoder that failed on them has said so.
    if (good) FailCutWhileRead();
    good = false;
    if (builtIndex) index.reset();
  }
  claim.Relock();
  // Unpinned before the trims below, as it was before it was claimed.
  claim.Release(good);

  slot = &cacheTable.slots[s];
  if (slotColumns_.size() != static_cast<size_t>(cacheTable.slotCount))
    slotColumns_.resize(static_cast<size_t>(cacheTable.slotCount));
  if (stored) {
    // Kept as a band read whole would keep it (the cache trims it).
    slot->storedBlock = stored.release();
    slot->storedSize = e;
    cacheTable.storedTotal += cacheTable.Charge(e);
    // Its entries may have been dropped while it held nothing.
    QueueSlot(s);
  }
  SlotColumns& c = slotColumns_[static_cast<size_t>(s)];
  ListColumnSlot(s);
  if (index && !c.index) {
    c.index = index;
    indexBytes_ += index->Bytes();
  }
  c.indexUse = ++useCounter_;
  if (good) ++decodeCount_;
  if (good && scratch) {
    unkept = std::move(block);
  } else if (good) {
    c.block = std::move(block);
    c.columns = columns;
    c.bytes = bytes;
    columnBytes_ += bytes;
  }
  TrimColumns(s);
  TrimBandCache(s);
  return good;
}
