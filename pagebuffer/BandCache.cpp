// Band access: the per-page band cache shared with the memory purge, the
// streaming mode without cache, and the planes per channel.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"

namespace {

// A view's public description of one band of one channel.
BandView ViewOfBand(int32_t bandIndex, int32_t channel, const SBandGeometry& g) {
  // Only the description is filled in here. The caller adds the data pointer and whatever keeps it
  // alive: a pin on the slot in ViewBand, a reference to the shared block in ViewBlankBand.
  BandView view;
  view.band = bandIndex;
  view.channel = channel;
  view.bandRows = g.bandRows;
  view.bytesInLine = g.bytesInLine;
  view.bytesInBand = g.bytesInBand;
  view.decodedSize = g.decodedSize;
  return view;
}

constexpr int64_t kMiB = 1024 * 1024;

// Usable bytes of a block from AllocateBlock.
int64_t BlockCapacity(const void* block) {
  // The accounted size includes the block header, which is taken off again. An accounted size no
  // larger than the header gives 0, so such a block fails every capacity test that asks for at
  // least one byte.
  const uint64_t accounted = BlockAccountedSize(block);
  return accounted > kBlockHeaderSize ? static_cast<int64_t>(accounted - kBlockHeaderSize) : 0;
}

// A buffer of at least `size` bytes plus the slack; the old contents are
// dropped when it has to grow.
bool GrowBuffer(uint8_t*& buffer, int64_t& capacity, int64_t size, bool* fresh = nullptr) {
  // The flag reports a newly allocated block, whose contents are undefined. EnsureBandBuffer needs
  // it to know that the blank buffer must be filled before use.
  if (fresh) *fresh = false;
  if (buffer && capacity >= size) return true;
  // The old block goes before the new one is requested, so the two are not held at once. If the
  // allocation fails, the pointer is null and the capacity 0, which makes the next call try again.
  FreeBlock(buffer);
  buffer =
      static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(size + CPageBuffer::kBandSlack)));
  // The capacity leaves out the slack. Callers that touch the slack add kBandSlack themselves.
  capacity = buffer ? size : 0;
  if (fresh) *fresh = buffer != nullptr;
  return buffer != nullptr;
}

// Leaves the purge registry and frees every slot block and the slot array.
void ReleaseSlots(SBandCacheTable& table, bool& registered) {
  // Unregistering comes first, so that the purge no longer knows the table while its blocks and
  // slot array are being freed.
  if (registered) UnregisterCacheTable(&table);
  registered = false;
  if (table.slots) {
    for (int32_t s = 0; s < table.slotCount; ++s) {
      FreeBlock(table.slots[s].storedBlock);
      FreeBlock(table.slots[s].decodedBlock);
    }
    delete[] table.slots;
  }
  // Totals, count and array pointer return to their initial values; only blockCost is carried over
  // to the next set of slots.
  table = SBandCacheTable{.blockCost = table.blockCost};
}

}  // namespace

// With -1 in these fields no valid band index matches, so the next FetchBand takes its full path
// instead of returning early. It also ends the protection that ReleaseCachedBands gives to the
// current slot's blocks.
void CPageBuffer::ForgetCurrentBand() {
  band.currentBand = band.currentChannel = band.currentSlot = -1;
}

// Either kind of block is enough, provided its size is also set. An index outside the table
// answers false, so this may be asked before any slots are allocated.
bool CPageBuffer::SlotHolds(int32_t slot) const {
  if (slot < 0 || slot >= cacheTable.slotCount) return false;
  const SBandCacheSlot& s = cacheTable.slots[slot];
  return (s.decodedSize > 0 && s.decodedBlock) || (s.storedSize > 0 && s.storedBlock);
}

// Computes the sizes of a band without touching the shared band fields, which lets view and
// per-channel loads work on different bands at once. ComputeGeometry copies the same result into
// those fields.
SBandGeometry CPageBuffer::BandGeometry(int32_t bandIndex) const {
  SBandGeometry g;
  g.bandWidth = imageWidth;
  int64_t rows = bandHeight;
  // The last band takes the rows left over. With 1000 image rows, a band height of 300 and 4 bands
  // per channel, band 3 gets 1000 - 3 * 300 = 100 rows, the others 300.
  const int32_t perChannel = GetBandsPerChannel();
  if (bandIndex >= 0 && bandIndex + 1 == perChannel)
    rows = int64_t{imageHeight} - int64_t{bandIndex} * bandHeight;
  if (rows < 0) rows = 0;
  g.bandRows = rows;
  g.bytesInLine = ComputeBytesInLine();
  g.bytesInBand = g.bytesInLine * rows;
  // A band-interleaved band holds the planes of all channels one after another, so its decoded
  // size covers them all while bytesInBand stays the size of a single plane.
  const int64_t planes =
      interleavingStyle == InterleavingStyle::kBand && channelCount > 0 ? channelCount : 1;
  g.decodedSize = g.bytesInBand * planes;
  // The decoder gets room for lines rounded up to 4 bytes. Lines of 10 bytes over 100 rows in one
  // plane give a decodedSize of 1000 but a decodeCapacity of 12 * 100 = 1200.
  g.decodeCapacity = ((g.bytesInLine + 3) & ~int64_t{3}) * rows * planes;
  return g;
}

std::optional<CPageBuffer::SlotState> CPageBuffer::GetSlotState(int32_t slot) const {
  const std::lock_guard hold(CacheLock());
  if (slot < 0 || slot >= cacheTable.slotCount) return std::nullopt;
  const SBandCacheSlot& s = cacheTable.slots[slot];
  // A size is reported only together with its block, so a nonzero size means that the bytes are in
  // memory. A slot outside the table gives nullopt instead of zeros.
  return SlotState{.storedSize = s.storedBlock ? s.storedSize : 0,
                   .decodedSize = s.decodedBlock ? s.decodedSize : 0,
                   .lastUse = s.lastUse};
}

void CPageBuffer::ComputeGeometry(int32_t bandIndex) {
  const SBandGeometry g = BandGeometry(bandIndex);
  band.bandWidth = g.bandWidth;
  band.bandRows = g.bandRows;
  band.bytesInLine = g.bytesInLine;
  band.bytesInBand = g.bytesInBand;
  // Whole words only: a line of 10 bytes counts as 2 words here, whereas the swap and invert steps
  // round up from the byte count.
  band.wordsInLine = band.bytesInLine / 4;
  band.wordsInBand = band.bytesInBand / 4;
  band.decodedSize = g.decodedSize;
  band.decodeCapacity = g.decodeCapacity;
  // No decoder writes into the blank buffer, so it needs the decoded size and not the padded
  // capacity.
  band.blankSize = band.decodedSize;
}

// The shared fields describe one band and channel at a time. Changing either drops the current
// band, since its fetched data would no longer fit the sizes; asking for the same pair again keeps
// it, and with it the early return in FetchBand.
void CPageBuffer::SetBandGeometry(int32_t bandIndex, int32_t channel) {
  if (bandIndex == geometryBand && channel == geometryChannel) return;
  geometryBand = bandIndex;
  geometryChannel = channel;
  ForgetCurrentBand();
  ComputeGeometry(bandIndex);
}

// Frees slot blocks without looking at their pins, so views into this cache must be gone before
// the call.
void CPageBuffer::FreeBandCache() {
  ReleaseSlots(cacheTable, registered_);
  FreeColumns(true);
  // Queue entries are slot numbers, which mean nothing once the slot array is gone.
  storedQueue_.clear();
  decodedQueue_.clear();
  FreeBlock(band.decodedBuffer);
  FreeBlock(band.blankBuffer);
  FreeBlock(band.readBuffer);
  band.decodedBuffer = band.blankBuffer = band.readBuffer = nullptr;
  band.decodedCapacity = band.blankCapacity = band.readCapacity = 0;
  bandSource = -1;
}

// Replaces the whole table: old slots, columns, queues and the current band go first, because each
// of them refers to slots by number. As in FreeBandCache, pinned blocks are freed too.
bool CPageBuffer::AllocateSlots(int32_t n) {
  if (n <= 0) return false;
  ReleaseSlots(cacheTable, registered_);
  FreeColumns(true);
  ForgetCurrentBand();
  storedQueue_.clear();
  decodedQueue_.clear();
  // The tables of the slots before the slots: memory that runs out for
  // them leaves a page without slots, not slots without their tables.
  useOrder_.assign(static_cast<size_t>(n), 0);
  slotWork_.assign(static_cast<size_t>(n), SlotWork::kIdle);
  cacheTable.slots = new (std::nothrow) SBandCacheSlot[static_cast<size_t>(n)];
  if (!cacheTable.slots) return false;
  // The count is set only once the array exists, because loops and range checks over the slots
  // rely on it.
  cacheTable.slotCount = n;
  return true;
}

// Each use gets a new, higher order number. Earlier queue entries of the slot then no longer match
// it and count as stale, which avoids searching the queues to remove them.
void CPageBuffer::NoteUse(int32_t s) {
  useOrder_[static_cast<size_t>(s)] = ++useCounter_;
  QueueSlot(s);
}

// Enters the slot in both queues under its latest order number, whichever blocks it holds at the
// moment; readers of a queue check for the block themselves. Calling this without NoteUse adds
// entries without counting as a use.
void CPageBuffer::QueueSlot(int32_t s) {
  const uint64_t order = useOrder_[static_cast<size_t>(s)];
  // Repeated uses of the same slots lengthen the queues, so a queue is swept once it grows past
  // this bound. With 100 slots that is 2 * 100 + 4096 = 4296 entries, and the fixed part spares
  // small tables frequent sweeps.
  const size_t most = 2 * static_cast<size_t>(cacheTable.slotCount) + 4096;
  for (const bool decoded : {false, true}) {
    std::deque<UseEntry>& queue = decoded ? decodedQueue_ : storedQueue_;
    queue.push_back({order, s});
    if (queue.size() <= most) continue;
    // Keeps the first live entry of each slot, in order.
    std::vector<uint8_t> seen(static_cast<size_t>(cacheTable.slotCount), 0);
    std::erase_if(queue, [&](const UseEntry& e) {
      const size_t i = static_cast<size_t>(e.slot);
      const SBandCacheSlot& slot = cacheTable.slots[e.slot];
      const bool live = e.order == useOrder_[i] && !seen[i] &&
                        (decoded ? slot.decodedBlock : slot.storedBlock) != nullptr;
      seen[i] = 1;
      return !live;
    });
  }
}

// Calls visit for slots in the order they were queued, passing over entries whose order number is
// outdated or whose block of this kind is gone. The visitor returns false to stop. Dead entries at
// the front are removed for good, those further in are only skipped.
template <typename Visit>
void CPageBuffer::VisitQueue(std::deque<UseEntry>& queue, bool decoded, Visit&& visit) {
  auto live = [&](const UseEntry& e) {
    const SBandCacheSlot& slot = cacheTable.slots[e.slot];
    return e.order == useOrder_[static_cast<size_t>(e.slot)] &&
           (decoded ? slot.decodedBlock : slot.storedBlock) != nullptr;
  };
  while (!queue.empty() && !live(queue.front())) queue.pop_front();
  // The visit may free blocks: entries are read by index, the queue's end
  // as it was.
  const size_t end = queue.size();
  for (size_t i = 0; i < end && i < queue.size(); ++i) {
    // The entry is copied, as a reference into the deque might not survive changes made during the
    // visit.
    const UseEntry e = queue[i];
    // Tested again for each entry, because an earlier visit may have freed this slot's block in
    // the meantime.
    if (live(e) && !visit(e.slot)) return;
  }
}

// Finds the first queued slot whose decoded block is unpinned and large enough, or -1. The
// capacity asked for must include the slack, since it is compared with all usable bytes of the
// block. Nothing is moved here: the caller takes the block over and corrects the totals.
int32_t CPageBuffer::FindReusableSlot(int32_t except, int64_t capacity) {
  int32_t found = -1;
  VisitQueue(decodedQueue_, true, [&](int32_t s) {
    const SBandCacheSlot& slot = cacheTable.slots[s];
    if (s == except || slot.pins > 0 || BlockCapacity(slot.decodedBlock) < capacity) return true;
    found = s;
    return false;
  });
  return found;
}

int64_t CPageBuffer::GetBandLimit() const {
  const std::lock_guard hold(CacheLock());
  return BandLimit();
}

// The largest of the three applies, not their sum: a budget of 64 MiB, kept bands of 80 MiB and
// kept decoded bands of 50 MiB give 80 MiB.
int64_t CPageBuffer::DecodedLimit() const {
  return std::max({bandBudget_, keptBandBytes_, keptDecodedBytes_});
}

// Kept stored bytes come on top of the decoded limit, so 80 MiB decoded and 20 MiB kept stored
// allow 100 MiB together. The caller holds the cache lock; GetBandLimit is the variant that takes
// it.
int64_t CPageBuffer::BandLimit() const {
  return DecodedLimit() + keptStoredBytes_;
}

bool CPageBuffer::DecodedBeyondLimit(int64_t more) const {
  // Bands being decoded outside the lock are not in the totals yet. Without adding them, several
  // threads could each find room for the same last bytes. With 70 MiB cached, 8 in decoding, 8
  // more wanted and a limit of 80, the answer is yes, as 86 > 80.
  more += decodingBytes_;
  // While stored bands are kept, decoded blocks are measured against their own limit; otherwise
  // both kinds share one. TrimBandCache makes the same distinction, and the two have to agree.
  if (keptStoredBytes_ > 0) return cacheTable.decodedTotal + more > DecodedLimit();
  return GetCachedBandBytes() + more > BandLimit();
}

// Adds up what the cache would be charged for the bands touching rows firstRow to lastRow, both
// included, whether or not those bands are in memory. The flags choose decoded blocks, stored
// blocks or both.
int64_t CPageBuffer::BytesOfBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey,
                                        bool decoded, bool stored) {
  if (bandHeight <= 0 || imageHeight <= 0 || !IsKnownStyle(interleavingStyle)) return 0;
  // An empty range such as {0, -1} costs nothing. It must be caught here, because the integer
  // division below would turn it into band 0.
  if (firstRow > lastRow) return 0;
  // Rows become band numbers by integer division after clamping to the image. With bands of 256
  // rows, rows 300 to 1000 cover bands 1 to 3.
  const int32_t first = static_cast<int32_t>(std::max<int64_t>(firstRow, 0) / bandHeight);
  const int32_t last =
      static_cast<int32_t>(std::min<int64_t>(lastRow, int64_t{imageHeight} - 1) / bandHeight);
  const bool perChannel = interleavingStyle == InterleavingStyle::kChannel;
  int64_t bytes = 0;
  for (int32_t b = first; b <= last; ++b) {
    const int64_t decodedSize = BandGeometry(b).decodedSize;
    // Channel-interleaved pages have one slot per channel and band, of which only the drawn
    // channels count. In the other styles the channels share a slot, which is counted once.
    for (int32_t i = 0; i < (perChannel ? channelCount : 1); ++i) {
      if (perChannel && !IsDrawn(i, groupKey)) continue;
      if (decoded) bytes += cacheTable.Charge(decodedSize);
      if (stored) bytes += cacheTable.Charge(GetBandSize(SlotOf(b, i)));
    }
  }
  return bytes;
}

void CPageBuffer::KeepBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey) {
  const std::lock_guard hold(CacheLock());
  // Raises the limit so that these bands fit in both stored and decoded form. Nothing is freed or
  // loaded here; the new limit takes effect the next time it is consulted.
  keptBandBytes_ = BytesOfBandsOfRows(firstRow, lastRow, groupKey, true, true);
  drawnRows_ = {firstRow, lastRow};
}

void CPageBuffer::KeepStoredBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey,
                                        int64_t most) {
  const std::lock_guard hold(CacheLock());
  // A nonzero result also switches the cache to separate limits for stored and decoded blocks; 0
  // returns it to the shared limit.
  const int64_t bytes = BytesOfBandsOfRows(firstRow, lastRow, groupKey, false, true);
  // Bands read in turn through a cache smaller than they are would each be
  // gone before they are read again: then keeping some is no use.
  keptStoredBytes_ = bytes <= most ? bytes : 0;
}

int64_t CPageBuffer::GetKeptStoredBytes() const {
  const std::lock_guard hold(CacheLock());
  return keptStoredBytes_;
}

void CPageBuffer::KeepDecodedBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey,
                                         int64_t most) {
  const std::lock_guard hold(CacheLock());
  const int64_t bytes = BytesOfBandsOfRows(firstRow, lastRow, groupKey, true, false);
  // All or nothing again: with a maximum of 100 MiB, a range needing 90 is kept whole and one
  // needing 120 not at all. The rows are remembered in both cases.
  keptDecodedBytes_ = bytes <= most ? bytes : 0;
  heldRows_ = {firstRow, lastRow};
}

int64_t CPageBuffer::GetKeptDecodedBytes() const {
  const std::lock_guard hold(CacheLock());
  return keptDecodedBytes_;
}

// Drops what the cache can spare and all the raised limits, but keeps the slot table, so that
// later views can fill the same slots again.
void CPageBuffer::ReleaseCachedBands() {
  const std::lock_guard hold(CacheLock());
  keptBandBytes_ = keptStoredBytes_ = keptDecodedBytes_ = 0;
  // The first row lies after the last one, which marks each range as empty.
  drawnRows_ = heldRows_ = screenRows_ = {0, -1};
  FreeColumns(false);
  // The indexes of the screen no longer shown from the page keep to the
  // limit: nothing would trim them again while the view is drawn from
  // the page's copies.
  TrimColumns(-1);
  // Bands that failed are decoded again when next viewed, as released ones.
  std::replace(slotWork_.begin(), slotWork_.end(), SlotWork::kFailed, SlotWork::kIdle);
  for (int32_t s = 0; s < cacheTable.slotCount; ++s) {
    SBandCacheSlot& slot = cacheTable.slots[s];
    // The current band's block may be read through the band pointer
    // without a pin: it stays, as with the purge.
    if (slot.pins > 0 || s == band.currentSlot) continue;
    if (slot.decodedBlock) {
      FreeBlock(slot.decodedBlock);
      slot.decodedBlock = nullptr;
      // The charge is computed from decodedSize, so the size may be cleared only after the total
      // has been reduced.
      cacheTable.decodedTotal -= cacheTable.Charge(slot.decodedSize);
      slot.decodedSize = 0;
    }
    FreeStoredBand(s);
  }
}

// Brings the cache back to its limits, oldest entries first. The slot passed as keep has just been
// filled for the caller and is spared. Pinned blocks are spared as well, so the cache may stay
// above its limit until their views are released.
void CPageBuffer::TrimBandCache(int32_t keep) {
  const int64_t limit = BandLimit();
  const int64_t decodedLimit = DecodedLimit();
  // The common case leaves before the queues are touched.
  if (keptStoredBytes_ > 0
          ? cacheTable.decodedTotal <= decodedLimit && cacheTable.storedTotal <= keptStoredBytes_
          : GetCachedBandBytes() <= limit)
    return;
  auto freeable = [this, keep](int32_t s) { return s != keep && cacheTable.slots[s].pins == 0; };
  auto freeDecoded = [this](SBandCacheSlot& slot) {
    if (!slot.decodedBlock) return;
    FreeBlock(slot.decodedBlock);
    slot.decodedBlock = nullptr;
    cacheTable.decodedTotal -= cacheTable.Charge(slot.decodedSize);
    slot.decodedSize = 0;
  };
  if (keptStoredBytes_ > 0) {
    // Decoded blocks to their own limit, stored ones to the kept bytes.
    VisitQueue(decodedQueue_, true, [&](int32_t s) {
      // The total is checked before each block, so freeing stops as soon as the limit is met and
      // more recently queued bands stay.
      if (cacheTable.decodedTotal <= decodedLimit) return false;
      if (freeable(s)) freeDecoded(cacheTable.slots[s]);
      return true;
    });
    VisitQueue(storedQueue_, false, [&](int32_t s) {
      if (cacheTable.storedTotal <= keptStoredBytes_) return false;
      if (freeable(s)) FreeStoredBand(s);
      return true;
    });
    return;
  }
  // Stored blocks first, least recently used first, then decoded ones.
  VisitQueue(storedQueue_, false, [&](int32_t s) {
    if (GetCachedBandBytes() <= limit) return false;
    if (freeable(s)) FreeStoredBand(s);
    return true;
  });
  VisitQueue(decodedQueue_, true, [&](int32_t s) {
    if (GetCachedBandBytes() <= limit) return false;
    if (freeable(s)) freeDecoded(cacheTable.slots[s]);
    return true;
  });
}

// Used when memory is short. It goes by the time stamps instead of the queues and asks for exactly
// the same decoded size. Only slots stamped before this moment qualify, so one used in the current
// tick is passed over; -1 means none was found.
int32_t CPageBuffer::FindOldestSlot(int64_t decodedSize) {
  const uint64_t now = platform::Ticks();
  int32_t found = -1;
  uint64_t oldest = now;
  for (int32_t s = 0; s < cacheTable.slotCount; ++s) {
    const SBandCacheSlot& slot = cacheTable.slots[s];
    if (!slot.decodedBlock || slot.decodedSize != decodedSize || slot.pins > 0) continue;
    if (slot.lastUse < oldest) {
      oldest = slot.lastUse;
      found = s;
    }
  }
  return found;
}

// Reads the stored bytes of a slot into the cache (intoCache) or into the
// read buffer. Every block gets the slack beyond the stored size.
static bool ReadStoredBandInto(CPageBuffer& page, int32_t slot, bool intoCache) {
  const int64_t e = page.GetBandSize(slot);
  // An empty band has nothing to read and counts as a success without a block. Callers recognise
  // it by its size of 0.
  if (e <= 0) return true;
  if (!intoCache) {
    if (page.band.largestStoredBand < e) page.band.largestStoredBand = e;
    if (!GrowBuffer(page.band.readBuffer, page.band.readCapacity, e)) return false;
    return page.ReadBand(slot, page.band.readBuffer, e);
  }
  if (slot < 0 || slot >= page.cacheTable.slotCount) return false;
  SBandCacheSlot& s = page.cacheTable.slots[slot];
  // Stored bytes already in the slot are used as they are, so reading ahead twice costs one read.
  if (s.storedBlock) return true;
  void* block = AllocateBlock(static_cast<uint64_t>(e + CPageBuffer::kBandSlack));
  if (!block) return false;
  // Whoever reads past the stored bytes within the slack finds zeros instead of leftover memory.
  std::memset(static_cast<uint8_t*>(block) + e, 0, CPageBuffer::kBandSlack);
  // The block is entered in the slot and charged before the read. A failed read therefore has to
  // undo all three: the block, its size and the total.
  s.storedBlock = block;
  s.storedSize = e;
  page.cacheTable.storedTotal += page.cacheTable.Charge(e);
  s.lastUse = platform::Ticks();
  if (!page.ReadBand(slot, block, e)) {
    FreeBlock(block);
    s.storedBlock = nullptr;
    s.storedSize = 0;
    page.cacheTable.storedTotal -= page.cacheTable.Charge(e);
    return false;
  }
  return true;
}

bool CPageBuffer::ReadStoredBand(int32_t slot) {
  return ReadStoredBandInto(*this, slot, IsCached());
}

// Reads a band ahead into its slot even when the page does not use the cache otherwise. FetchBand
// and LoadChannelsSideBySide look into the slots first and pick the bytes up from there.
bool CPageBuffer::ReadStoredBandOf(int32_t bandIndex, int32_t channel) {
  if (!IsKnownStyle(interleavingStyle)) return false;
  const int32_t slot =
      SlotOf(bandIndex, interleavingStyle == InterleavingStyle::kChannel ? channel : 0);
  if (slot < 0) return false;
  // Slots are made on the first request. An existing table is left alone, as allocating anew would
  // discard the blocks in it.
  if (cacheTable.slotCount == 0 && !AllocateSlots(static_cast<int32_t>(GetSlotCount())))
    return false;
  if (!ReadStoredBandInto(*this, slot, true)) return false;
  // Lets TrimBandCache find the new block. The order number stays as it was, since reading ahead
  // is not a use of the band.
  QueueSlot(slot);
  return true;
}

int64_t CPageBuffer::GetStoredBandSize(int32_t bandIndex, int32_t channel) {
  if (!IsKnownStyle(interleavingStyle)) return 0;
  const int32_t slot =
      SlotOf(bandIndex, interleavingStyle == InterleavingStyle::kChannel ? channel : 0);
  return slot < 0 ? 0 : GetBandSize(slot);
}

// Does nothing for a slot that is out of range or has no stored block, which lets FreeStoredBandOf
// and ReleaseCachedBands call it without checking. The decoded block of the slot is not touched.
void CPageBuffer::FreeStoredBand(int32_t slot) {
  if (slot < 0 || slot >= cacheTable.slotCount) return;
  SBandCacheSlot& s = cacheTable.slots[slot];
  if (!s.storedBlock) return;
  FreeBlock(s.storedBlock);
  s.storedBlock = nullptr;
  cacheTable.storedTotal -= cacheTable.Charge(s.storedSize);
  s.storedSize = 0;
}

void CPageBuffer::FreeStoredBandOf(int32_t bandIndex, int32_t channel) {
  FreeStoredBand(SlotOf(bandIndex, interleavingStyle == InterleavingStyle::kChannel ? channel : 0));
}

// Prepares one of the two shared buffers: the one decoded into, or the blank one that stands for
// empty bands. The blank buffer remembers its current fill, so that it is rewritten only when
// another fill is needed.
bool CPageBuffer::EnsureBandBuffer(bool blank, bool emptyCompressed) {
  if (!blank) return GrowBuffer(band.decodedBuffer, band.decodedCapacity, band.decodeCapacity);
  bool fresh = false;
  if (!GrowBuffer(band.blankBuffer, band.blankCapacity, band.blankSize, &fresh)) return false;
  if (fresh) {
    // The full capacity and the slack are filled, not just this band's size, because a taller band
    // may later use the same block without a new fill.
    std::memset(band.blankBuffer, 0, static_cast<size_t>(band.blankCapacity + kBandSlack));
    band.blankFillZero = true;
  }
  // Empty bands read as zeros, except that an empty compressed band under display inversion reads
  // as 0xFF bytes.
  const bool wantZero = !(emptyCompressed && displayInversion);
  if (wantZero != band.blankFillZero) {
    std::memset(band.blankBuffer, wantZero ? 0 : 0xFF,
                static_cast<size_t>(band.blankCapacity + kBandSlack));
    band.blankFillZero = wantZero;
  }
  return true;
}

bool CPageBuffer::EnsureReadBuffer() {
  return GrowBuffer(band.readBuffer, band.readCapacity, band.largestStoredBand);
}

// bandSource is either a slot number or a negative constant naming a shared buffer. A slot whose
// decoded block is gone gives null, and so does a source that matches neither. A pointer into a
// shared buffer holds only until the next fetch, which may refill, replace or free it.
uint8_t* CPageBuffer::GetBandPointer(int64_t offset) {
  uint8_t* base = nullptr;
  if (bandSource >= 0) {
    if (bandSource < cacheTable.slotCount)
      base = static_cast<uint8_t*>(cacheTable.slots[bandSource].decodedBlock);
  } else if (bandSource == kSourceDecodedBuffer) {
    base = band.decodedBuffer;
  } else if (bandSource == kSourceBlank || bandSource == kSourceBlankCompressed) {
    base = band.blankBuffer;
  }
  return base ? base + offset : nullptr;
}

// Makes one band current and leaves in bandSource where its pixels are. It looks for a decoded
// block first, then for stored bytes, and reads only when it has neither. On success
// GetBandPointer gives access to the result; on failure no band is current.
bool CPageBuffer::FetchBand(int32_t bandIndex, int32_t channel) {
  // Only the channel-interleaved style has separate bands per channel, so other channels are
  // mapped to the one shared band.
  if (interleavingStyle != InterleavingStyle::kChannel) channel = 0;
  const int32_t s = SlotOf(bandIndex, channel);
  if (s < 0) return false;
  // The geometry always follows the band fetched, so that the decoded size
  // and the decoder's room are those of this band (the last band is shorter).
  SetBandGeometry(bandIndex, channel);
  const bool cached = IsCached();
  const uint64_t now = platform::Ticks();
  if (cached) {
    if (cacheTable.slotCount == 0) {
      if (!AllocateSlots(static_cast<int32_t>(GetSlotCount()))) return false;
    }
    // Registration waits until the slots exist and is done once per table; AllocateSlots withdraws
    // it when it replaces them.
    if (!registered_) {
      if (!RegisterCacheTable(&cacheTable)) return false;
      registered_ = true;
    }
    // Two records of the same use: the time stamp serves the purge and FindOldestSlot, the order
    // number serves the queues behind trimming and block reuse.
    cacheTable.slots[s].lastUse = now;
    NoteUse(s);
  }
  // Without the cache there may be no slots at all, or slots filled by ReadStoredBandOf. Code
  // below therefore tests this pointer even in streaming mode.
  SBandCacheSlot* slot = s < cacheTable.slotCount ? &cacheTable.slots[s] : nullptr;

  if (band.currentBand == bandIndex && band.currentChannel == channel) {
    // A band in a shared buffer is still there, but the purge may have emptied a slot since the
    // last fetch, so its block is checked before it is served again.
    const bool valid = bandSource < 0 || (slot && slot->decodedBlock && slot->decodedSize > 0);
    if (valid) {
      if (cached) SetCacheTableStamp(&cacheTable, slot->lastUse);
      return true;
    }
  }
  // From here on buffers may be overwritten. Forgetting the band first means that a failure
  // halfway does not leave the old band marked as current.
  ForgetCurrentBand();

  bool lowMemory = false;
  bool fromReadBuffer = false;
  if (cached) {
    if (!SlotHolds(s)) {
      if (!ReadStoredBandInto(*this, s, true)) return false;
    }
    if (GetFreeMemory() < 16 * kMiB) {
      lowMemory = true;
      // The purge runs at least once below 16 MiB and repeats only while less than 8 MiB is free
      // and it still finds something. At 12 MiB free it is called once and the loop ends, yet
      // lowMemory stays set and steers where the band is decoded.
      while (PurgeCaches(32 * kMiB) && GetFreeMemory() < 8 * kMiB) {
      }
    }
  } else if (!slot || !SlotHolds(s)) {
    if (!ReadStoredBandInto(*this, s, false)) return false;
    fromReadBuffer = true;
  }

  const int64_t e = GetBandSize(s);
  if (slot && slot->decodedBlock && slot->decodedSize > 0) {
    bandSource = s;
  } else if (e == 0) {
    // Nothing is decoded for an empty band; it is served from the blank buffer. Whether it counts
    // as compressed decides the fill under display inversion.
    const bool compressed = IsBandCompressed(s);
    bandSource = compressed ? kSourceBlankCompressed : kSourceBlank;
    if (!EnsureBandBuffer(true, compressed)) return false;
  } else {
    const bool haveStored = slot && slot->storedBlock && slot->storedSize > 0;
    if (!haveStored && !fromReadBuffer) return false;  // purged under us
    const uint8_t* source = haveStored ? static_cast<uint8_t*>(slot->storedBlock) : band.readBuffer;
    if (!IsBandCompressed(s)) {
      // A raw band is used as it is stored: it must hold the whole band.
      if (e < band.decodedSize) {
        Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandSize error).");
        return false;
      }
      if (cached) {
        bandSource = s;
        // Without compression the stored bytes are already the pixels. The block changes its role
        // within the slot instead of being copied, and its charge moves from the stored to the
        // decoded total.
        slot->decodedBlock = slot->storedBlock;
        slot->decodedSize = e;
        cacheTable.decodedTotal += cacheTable.Charge(e);
        slot->storedBlock = nullptr;
        slot->storedSize = 0;
        cacheTable.storedTotal -= cacheTable.Charge(e);
      } else {
        bandSource = kSourceDecodedBuffer;
        // The previous buffer is freed because another block takes its place whole, which saves
        // copying the band.
        FreeBlock(band.decodedBuffer);
        if (haveStored) {
          // The slot gives its block up; a later fetch reads it again.
          band.decodedBuffer = static_cast<uint8_t*>(slot->storedBlock);
          band.decodedCapacity = e;
          slot->storedBlock = nullptr;
          slot->storedSize = 0;
          cacheTable.storedTotal -= cacheTable.Charge(e);
        } else {
          band.decodedBuffer = band.readBuffer;
          // The capacity moves along with the buffer. With the read buffer now null, the next read
          // allocates a new one.
          band.decodedCapacity = band.readCapacity;
          band.readBuffer = nullptr;
          band.readCapacity = 0;
        }
      }
    } else {
      // The decoder treats a band-interleaved band as one tall plane: 100 rows in 3 channels are
      // decoded as 300 rows.
      const int64_t rows =
          band.bandRows * (interleavingStyle == InterleavingStyle::kBand ? channelCount : 1);
      uint8_t* destination = nullptr;
      bool ownBlock = false;
      if (!cached) {
        bandSource = kSourceDecodedBuffer;
        if (!EnsureBandBuffer(false, false)) return false;
        destination = band.decodedBuffer;
      } else {
        const int64_t need = band.decodeCapacity + kBandSlack;
        int32_t found = lowMemory ? FindOldestSlot(band.decodedSize) : -1;
        // An equal decoded size does not guarantee enough room: a raw band's block holds only its
        // stored bytes, while the decoder needs padded lines. With lines of 10 bytes and 100 rows
        // that can be 1000 bytes against 1200, slack aside.
        if (found >= 0 && BlockCapacity(cacheTable.slots[found].decodedBlock) < need) found = -1;
        // Within the budget a band gets a block of its own; beyond it the
        // least recently used band's block is decoded into, which also
        // spares the page faults of a fresh block.
        if (found < 0 && DecodedBeyondLimit(cacheTable.Charge(band.decodedSize)))
          found = FindReusableSlot(s, need);
        if (found >= 0) {
          SBandCacheSlot& old = cacheTable.slots[found];
          // The block changes owner, so the total moves only by the difference between the two
          // charges. The other slot keeps its stored bytes and can be decoded again without a
          // read.
          cacheTable.decodedTotal +=
              cacheTable.Charge(band.decodedSize) - cacheTable.Charge(old.decodedSize);
          slot->decodedBlock = old.decodedBlock;
          slot->decodedSize = band.decodedSize;
          old.decodedBlock = nullptr;
          old.decodedSize = 0;
          bandSource = s;
          destination = static_cast<uint8_t*>(slot->decodedBlock);
          ownBlock = true;
        } else if (lowMemory) {
          // Short of memory and with no block to take over, the band goes to the shared buffer
          // instead of a new block. Its stored bytes remain in the slot, but the next fetch after
          // another band has to decode it again.
          bandSource = kSourceDecodedBuffer;
          if (!EnsureBandBuffer(false, false)) return false;
          destination = band.decodedBuffer;
        } else {
          void* block = AllocateBlock(static_cast<uint64_t>(band.decodeCapacity + kBandSlack));
          if (!block) return false;
          slot->decodedBlock = block;
          slot->decodedSize = band.decodedSize;
          cacheTable.decodedTotal += cacheTable.Charge(band.decodedSize);
          bandSource = s;
          destination = static_cast<uint8_t*>(block);
          ownBlock = true;
        }
      }
      if (!DecompressBand(destination, band.bytesInLine * 8, rows, source, e, highByteFirst, s)) {
        // Never keep a half-decoded band as if it were good.
        if (ownBlock) {
          cacheTable.decodedTotal -= cacheTable.Charge(slot->decodedSize);
          FreeBlock(slot->decodedBlock);
          slot->decodedBlock = nullptr;
          slot->decodedSize = 0;
        }
        bandSource = -1;
        return false;
      }
      ++decodeCount_;
    }
  }

  if (cached) {
    // Trimming waits until the band is complete and names its slot, so the block just filled is
    // not the one given up.
    TrimBandCache(s);
    SetCacheTableStamp(&cacheTable, cacheTable.slots[s].lastUse);
  }
  // Set last, so that the early return above can only find bands that were fetched completely.
  band.currentBand = bandIndex;
  band.currentChannel = channel;
  band.currentSlot = s;
  return true;
}

// Allocates in advance what loading bands needs, so that running out of memory shows here and not
// in the middle of a page. Buffers are sized for band 0, which is the tallest.
bool CPageBuffer::PrepareBands() {
  const int64_t n = GetSlotCount();
  // The count is checked as a 64-bit value before it is narrowed to the type of the slot index.
  if (n <= 0 || n > INT32_MAX || !AllocateSlots(static_cast<int32_t>(n))) return false;
  if (geometryBand != 0 || geometryChannel != 0) {
    geometryBand = 0;
    geometryChannel = 0;
    ForgetCurrentBand();
    ComputeGeometry(0);
  }
  // Channels loaded side by side go each into its plane with a read buffer
  // of its own: the shared band buffers and a render scratch would only
  // hold memory (a load one channel at a time, or a render, makes them).
  if (LoadsChannelsApart()) return EnsureChannelBuffers(band.decodeCapacity);
  if (!EnsureBandBuffer(true, false) || !EnsureBandBuffer(false, false)) return false;
  int64_t largest = 0;
  for (int64_t s = 0; s < n; ++s) {
    const int64_t e = GetBandSize(static_cast<int32_t>(s));
    if (e > largest) largest = e;
  }
  // The largest stored band of the page sizes the read buffer, so it need not grow from band to
  // band.
  band.largestStoredBand = largest;
  if (!EnsureReadBuffer() || !EnsureChannelBuffers(0)) return false;
  // A render scratch set ready in the pool, so that the first render of a
  // prepared page starts with its buffers.
  std::unique_ptr<SRenderScratch> scratch = TakeRenderScratch();
  const bool ready = scratch->Ensure(channelCount, band.bytesInBand, 0);
  // The scratch goes back to the pool even if its buffers could not be made; the result then
  // reports the failure.
  ReturnRenderScratch(std::move(scratch));
  return ready;
}

// Makes one plane per colorant with at least planeSize bytes plus slack. A size of 0 or less
// stands for the current band's bytesInBand. Planes that are large enough are kept, and a failure
// partway leaves the earlier ones ready for use.
bool CPageBuffer::EnsureChannelBuffers(int64_t planeSize) {
  if (planeSize <= 0) planeSize = band.bytesInBand;
  // Pixel-interleaved planes have rows padded to 4 bytes, which may be longer
  // than the interleaved rows' share.
  if (interleavingStyle == InterleavingStyle::kPixel) {
    // With 5 pixels per line and 100 rows, each line takes 8 bytes and the plane 800.
    const int64_t planeRows = ((band.bandWidth + 3) & ~int64_t{3}) * band.bandRows;
    if (planeRows > planeSize) planeSize = planeRows;
  }
  planes_.resize(colorants.size());
  for (ChannelPlane& p : planes_) {
    if (p.data && p.capacity >= planeSize) continue;
    p.data.reset();
    p.data = AllocateBlockOf<uint8_t>(planeSize + kBandSlack);
    p.capacity = p.data ? planeSize : 0;
    if (!p.data) return false;
  }
  return true;
}

// ---- Band views ----

BandView& BandView::operator=(BandView&& other) noexcept {
  if (this == &other) return *this;
  // Gives up the pin or block this view held before taking over the other's; otherwise its slot
  // would stay pinned.
  Release();
  band = other.band;
  channel = other.channel;
  bandRows = other.bandRows;
  firstByte = other.firstByte;
  bytesInLine = other.bytesInLine;
  bytesInBand = other.bytesInBand;
  decodedSize = other.decodedSize;
  // The pointer stays valid although copy_ and blank_ are moved next: moving them changes the
  // owner, not the address of the block.
  data_ = other.data_;
  copy_ = std::move(other.copy_);
  blank_ = std::move(other.blank_);
  page_ = other.page_;
  slot_ = other.slot_;
  // The source view must forget its slot, or its destructor would take away the pin that now
  // belongs to this view.
  other.data_ = nullptr;
  other.page_ = nullptr;
  other.slot_ = -1;
  return *this;
}

BandView::~BandView() {
  Release();
}

BandView BandView::Share() const {
  BandView view;
  // Only views of the shared blank block can be duplicated, since its reference count covers both.
  // A pin or a private copy has a single owner, so for those the result is an empty view.
  if (!data_ || !blank_ || copy_ || slot_ >= 0) return view;
  view.band = band;
  view.channel = channel;
  view.bandRows = bandRows;
  view.firstByte = firstByte;
  view.bytesInLine = bytesInLine;
  view.bytesInBand = bytesInBand;
  view.decodedSize = decodedSize;
  view.data_ = data_;
  view.blank_ = blank_;
  return view;
}

// Unpins while page and slot are still known, then clears both, so that a second call does
// nothing. The page must outlive its pinned views, because this calls back into it.
void BandView::Release() {
  if (page_ && slot_ >= 0) page_->ReleaseBandView(slot_);
  page_ = nullptr;
  slot_ = -1;
  data_ = nullptr;
  copy_.reset();
  blank_.reset();
}

// Pins are counted under the cache lock because trimming reads them there, and a view may end on
// another thread. A slot that is out of range or has no pins is left alone.
void CPageBuffer::ReleaseBandView(int32_t slot) {
  const std::lock_guard hold(CacheLock());
  if (slot >= 0 && slot < cacheTable.slotCount && cacheTable.slots[slot].pins > 0)
    --cacheTable.slots[slot].pins;
}

BandView CPageBuffer::ViewBlankBand(int32_t bandIndex, int32_t channel, bool ones) {
  const SBandGeometry g = BandGeometry(bandIndex);
  // Two blocks exist per page, one of zeros and one of 0xFF bytes, chosen by the flag as an index.
  // All empty bands share them, so an empty band costs no slot block.
  std::shared_ptr<const uint8_t>& block = blankViews_[ones];
  const int64_t bytes = g.decodedSize + kBandSlack;
  if (!block || blankViewBytes_[ones] < bytes) {
    auto* fresh = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(bytes)));
    if (!fresh) return {};
    std::memset(fresh, ones ? 0xFF : 0, static_cast<size_t>(bytes));
    // When a larger band needs a larger block, only this reference moves on. Views of the smaller
    // block keep it alive until the last of them is released.
    block = std::shared_ptr<const uint8_t>(
        fresh, [](const uint8_t* p) { FreeBlock(const_cast<uint8_t*>(p)); });
    blankViewBytes_[ones] = bytes;
  }
  BandView view = ViewOfBand(bandIndex, channel, g);
  view.blank_ = block;
  view.data_ = block.get();
  return view;
}

BandView CPageBuffer::ViewFetchedBand(int32_t bandIndex, int32_t channel) {
  BandView view;
  // Held from the fetch until the pin or the copy is made, so that another fetch cannot change the
  // shared band state in between.
  const std::lock_guard read(readLock_);
  if (!FetchBand(bandIndex, channel)) return view;
  view.band = band.currentBand;
  view.channel = band.currentChannel;
  view.bandRows = band.bandRows;
  view.bytesInLine = band.bytesInLine;
  view.bytesInBand = band.bytesInBand;
  view.decodedSize = band.decodedSize;
  if (bandSource >= 0 && bandSource < cacheTable.slotCount) {
    SBandCacheSlot& slot = cacheTable.slots[bandSource];
    // The pin keeps the decoded block from being trimmed or reused for as long as the view exists.
    ++slot.pins;
    view.page_ = this;
    view.slot_ = bandSource;
    view.data_ = static_cast<const uint8_t*>(slot.decodedBlock);
    return view;
  }
  // The shared buffers change with the next fetch: the view keeps a copy.
  const uint8_t* source = GetBandPointer(0);
  if (!source) return view;
  view.copy_ = AllocateBlockOf<uint8_t>(band.decodedSize + kBandSlack);
  if (!view.copy_) return view;
  // The slack is copied too, so readers of the view may run past the band's end as far as they
  // could in the original buffer.
  std::memcpy(view.copy_.get(), source, static_cast<size_t>(band.decodedSize + kBandSlack));
  view.data_ = view.copy_.get();
  return view;
}

// One claim per thread at most. Through it an error raised deep within reading or decoding finds
// the claim it belongs to without being handed it.
thread_local CPageBuffer::ClaimedSlot* CPageBuffer::ClaimedSlot::current_ = nullptr;

// Must be made with the cache lock held. Marking the slot as decoding makes other threads wait in
// AwaitSlot, and the pin keeps trimming and block reuse away from it while the lock is released.
CPageBuffer::ClaimedSlot::ClaimedSlot(CPageBuffer& page,
                                      std::unique_lock<std::recursive_mutex>& hold, int32_t s)
    : page_(page), hold_(hold), slot_(s) {
  assert(current_ == nullptr);
  page_.slotWork_[static_cast<size_t>(s)] = SlotWork::kDecoding;
  ++page_.cacheTable.slots[s].pins;
  current_ = this;
}

void CPageBuffer::ClaimedSlot::NoteError(const CPageBuffer& page, PageErrorCode code) {
  ClaimedSlot* claim = current_;
  if (!claim || &claim->page_ != &page) return;
  (code == PageErrorCode::kCorrupt || code == PageErrorCode::kUnsupported ? claim->dataFault_
                                                                          : claim->otherFault_) =
      true;
}

void CPageBuffer::ClaimedSlot::CountDecoding(int64_t bytes) {
  page_.decodingBytes_ += bytes;
  // The claim keeps its own share, so that Relock takes back exactly what it added, whatever other
  // threads have added since.
  counted_ += bytes;
}

// May be called repeatedly: the lock is taken only if it is not held, and the share is 0 after the
// first call. Release depends on this, since the decode has usually relocked already.
void CPageBuffer::ClaimedSlot::Relock() {
  if (!hold_.owns_lock()) hold_.lock();
  page_.decodingBytes_ -= counted_;
  counted_ = 0;
}

void CPageBuffer::ClaimedSlot::Release(bool decoded) {
  if (released_) return;
  Relock();
  released_ = true;
  failed_ = failed_ || !decoded;
  if (current_ == this) current_ = nullptr;
  --page_.cacheTable.slots[slot_].pins;
  // The slot is marked as failed only for faults in the data alone. After a lack of memory, for
  // example, it goes back to idle and the next view tries again.
  page_.slotWork_[static_cast<size_t>(slot_)] =
      failed_ && dataFault_ && !otherFault_ ? SlotWork::kFailed : SlotWork::kIdle;
  // Threads waiting for different slots share this condition, so all are woken and each checks its
  // own slot.
  page_.decodeDone_.notify_all();
}

// Waits with the cache lock released. A wait gives up only one level of a recursive mutex, so the
// caller must hold the lock just once, or the decoding thread could not get in to finish. False
// means that the band's data is known to be faulty.
bool CPageBuffer::AwaitSlot(std::unique_lock<std::recursive_mutex>& hold, int32_t s) {
  decodeDone_.wait(hold, [&] { return slotWork_[static_cast<size_t>(s)] != SlotWork::kDecoding; });
  return slotWork_[static_cast<size_t>(s)] != SlotWork::kFailed;
}

// Works in three steps: under the lock it takes the blocks it needs out of the table, without the
// lock it reads and decodes into them, and under the lock again it enters the result. Until then
// the blocks belong to local owners, which free them if anything fails.
bool CPageBuffer::DecodeClaimedSlot(ClaimedSlot& claim, int32_t bandIndex) {
  const int32_t s = claim.Slot();
  const SBandGeometry g = BandGeometry(bandIndex);
  const int64_t e = GetBandSize(s);
  const bool compressed = IsBandCompressed(s);
  const bool concurrent = DecodesConcurrently();
  SBandCacheSlot* slot = &cacheTable.slots[s];
  if (GetFreeMemory() < 16 * kMiB)
    while (PurgeCaches(32 * kMiB) && GetFreeMemory() < 8 * kMiB) {
    }

  // What the slot already holds is this thread's while the slot is claimed.
  BlockPtr<uint8_t> stored(static_cast<uint8_t*>(slot->storedBlock));
  if (stored) {
    // The bytes leave the slot, so their charge leaves the total as well; both return once the
    // decode has succeeded.
    cacheTable.storedTotal -= cacheTable.Charge(slot->storedSize);
    slot->storedBlock = nullptr;
    slot->storedSize = 0;
  }
  // The decoded block: the least recently used band's beyond the budget,
  // else a fresh one. A raw band is served as it is stored.
  BlockPtr<uint8_t> decoded;
  // Decided before a block may be taken from another slot below. Such a block holds another band's
  // bytes and still has to be read into.
  bool readStored = !stored;
  if (compressed) {
    const int64_t need = g.decodeCapacity + kBandSlack;
    const int32_t found =
        DecodedBeyondLimit(cacheTable.Charge(g.decodedSize)) ? FindReusableSlot(s, need) : -1;
    if (found >= 0) {
      SBandCacheSlot& old = cacheTable.slots[found];
      cacheTable.decodedTotal -= cacheTable.Charge(old.decodedSize);
      decoded.reset(static_cast<uint8_t*>(old.decodedBlock));
      old.decodedBlock = nullptr;
      old.decodedSize = 0;
      // Its stored block too, when this band's fits and the stored blocks
      // are at their limit (one would be freed for this one): a fresh block
      // of another size would leave a hole in the heap where that one was.
      const int64_t charge = cacheTable.Charge(e);
      const bool storedFull = keptStoredBytes_ > 0
                                  ? cacheTable.storedTotal + charge > keptStoredBytes_
                                  : GetCachedBandBytes() + charge > BandLimit();
      if (!stored && storedFull && old.storedBlock &&
          BlockCapacity(old.storedBlock) >= e + kBandSlack) {
        cacheTable.storedTotal -= cacheTable.Charge(old.storedSize);
        stored.reset(static_cast<uint8_t*>(old.storedBlock));
        old.storedBlock = nullptr;
        old.storedSize = 0;
      }
    }
  }
  // Announces the coming block to other threads before the lock is released, so that
  // DecodedBeyondLimit counts it. Relock withdraws the amount just before the block enters the
  // real total.
  claim.CountDecoding(compressed ? cacheTable.Charge(g.decodedSize) : 0);

  claim.Unlock();
  bool good = true;
  if (!compressed && e < g.decodedSize) {
    // A raw band is used as it is stored: it must hold the whole band.
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandSize error).");
    good = false;
  }
  // Pages that cannot decode concurrently do their reading and decoding one thread at a time under
  // this lock. It is left open here because other pages do without it.
  std::unique_lock read(readLock_, std::defer_lock);
  if (good && readStored) {
    if (!stored) stored = AllocateBlockOf<uint8_t>(e + kBandSlack);
    good = stored != nullptr;
    if (good) {
      std::memset(stored.get() + e, 0, kBandSlack);
      if (!concurrent) read.lock();
      good = ReadBand(s, stored.get(), e);
    }
  }
  if (good && compressed) {
    if (!decoded) decoded = AllocateBlockOf<uint8_t>(g.decodeCapacity + kBandSlack);
    good = decoded != nullptr;
    // When the stored bytes were already at hand no read took place, so the lock has yet to be
    // taken for the decoder.
    if (good && !concurrent && !read.owns_lock()) read.lock();
    if (good && concurrent && read.owns_lock()) read.unlock();
    const int64_t rows =
        g.bandRows * (interleavingStyle == InterleavingStyle::kBand ? channelCount : 1);
    // Never keep a half-decoded band as if it were good.
    good = good && DecompressBand(decoded.get(), g.bytesInLine * 8, rows, stored.get(), e,
                                  highByteFirst, s);
  }
  // The read lock has to go before the cache lock is taken again. ViewBand reaches ViewFetchedBand
  // with the cache lock held and takes the read lock second; waiting in the opposite order could
  // deadlock.
  if (read.owns_lock()) read.unlock();
  claim.Relock();

  slot = &cacheTable.slots[s];
  // The local owners free the blocks, and the slot is left without any. Their charges were already
  // removed when they were taken out.
  if (!good) return false;
  if (compressed) {
    ++decodeCount_;
    slot->decodedBlock = decoded.release();
    slot->decodedSize = g.decodedSize;
    cacheTable.decodedTotal += cacheTable.Charge(g.decodedSize);
    // The stored bytes stay beside the decoded ones, so the band can be decoded again without a
    // read if its decoded block is reused. Trimming may drop them first.
    slot->storedBlock = stored.release();
    slot->storedSize = e;
    cacheTable.storedTotal += cacheTable.Charge(e);
  } else {
    slot->decodedBlock = stored.release();
    // A raw band may be stored longer than needed, so the slot records the full stored size, which
    // keeps its charge in line with the block.
    slot->decodedSize = e;
    cacheTable.decodedTotal += cacheTable.Charge(e);
  }
  return true;
}

// Gives a view of a band that stays valid until it is released, and may be called from several
// threads. Part of the columns is tried first if asked for; when that yields no answer, the whole
// band is viewed. An empty view means failure.
BandView CPageBuffer::ViewBand(int32_t bandIndex, int32_t channel, BandColumns columns,
                               SColumnsScratch* scratch) {
  if (!columns.Whole())
    if (std::optional<BandView> view = ViewBandColumns(bandIndex, channel, columns, scratch))
      return std::move(*view);
  std::unique_lock hold(CacheLock());
  // Without the cache there is no slot to pin, so the band goes through the shared buffers and the
  // view gets a copy.
  if (!IsCached() || !IsKnownStyle(interleavingStyle)) return ViewFetchedBand(bandIndex, channel);
  if (interleavingStyle != InterleavingStyle::kChannel) channel = 0;
  const int32_t s = SlotOf(bandIndex, channel);
  if (s < 0) return {};
  if (cacheTable.slotCount == 0 && !AllocateSlots(static_cast<int32_t>(GetSlotCount()))) return {};
  if (!registered_) {
    if (!RegisterCacheTable(&cacheTable)) return {};
    registered_ = true;
  }
  // Another thread decoding this band: its result is this thread's too,
  // a failure of the band's data as well as its rows.
  if (!AwaitSlot(hold, s)) return {};
  SBandCacheSlot* slot = &cacheTable.slots[s];
  slot->lastUse = platform::Ticks();
  NoteUse(s);
  SetCacheTableStamp(&cacheTable, slot->lastUse);
  if (!(slot->decodedBlock && slot->decodedSize > 0)) {
    // An empty band occupies no slot block, so its view refers to the shared blank block and needs
    // no pin.
    if (GetBandSize(s) == 0)
      return ViewBlankBand(bandIndex, channel, IsBandCompressed(s) && displayInversion);
    bool good = false;
    {
      ClaimedSlot claim(*this, hold, s);
      good = claim.Run([&] { return DecodeClaimedSlot(claim, bandIndex); });
    }
    if (!good) return {};
    slot = &cacheTable.slots[s];
    // Its entries may have been dropped while it held nothing.
    QueueSlot(s);
    TrimBandCache(s);
  }
  const SBandGeometry g = BandGeometry(bandIndex);
  BandView view = ViewOfBand(bandIndex, channel, g);
  // Pinned under the same hold of the lock in which the block was found or trimmed around, so it
  // cannot be freed in between. ReleaseBandView takes the pin back.
  ++slot->pins;
  view.page_ = this;
  view.slot_ = s;
  view.data_ = static_cast<const uint8_t*>(slot->decodedBlock);
  return view;
}

int64_t CPageBuffer::GetDecodeCount() const {
  const std::lock_guard hold(CacheLock());
  return decodeCount_;
}

void CPageBuffer::SwapBandWords(int32_t channel) {
  if (channel < 0 || static_cast<size_t>(channel) >= planes_.size() || !planes_[channel].data)
    return;
  // Rounded up to whole words: 10 bytes make 3 words, and the last 2 bytes swapped lie beyond the
  // band's own data, in the room the plane has past it.
  SwapWordBytes(planes_[channel].data.get(), (band.bytesInBand + 3) / 4);
}

void CPageBuffer::SwapWordBytes(uint8_t* bytes, int64_t words) {
  // Reverses the four bytes of each word, so 01 02 03 04 becomes 04 03 02 01.
  for (int64_t w = 0; w < words; ++w, bytes += 4) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
  }
}

void CPageBuffer::InvertWords(uint32_t* words, int64_t n) {
  for (int64_t i = 0; i < n; ++i) words[i] = ~words[i];
}

// All four conditions are needed: separate bands per channel, more than one of them, no cache to
// serve them from, and a page that can decode on several threads.
bool CPageBuffer::LoadsChannelsApart() const {
  return interleavingStyle == InterleavingStyle::kChannel && channelCount > 1 && !IsCached() &&
         DecodesConcurrently();
}

// Loads one channel using only the given plane's buffers, so that threads may run it side by side,
// each with its own plane. The plane must already have room for the decoder's padded lines.
// Returns -1 on failure, 1 if a band was decoded and 0 otherwise, which callers add to the decode
// count.
int32_t CPageBuffer::LoadChannelOfBand(int32_t bandIndex, int32_t channel, bool swap, bool invert,
                                       ChannelPlane& plane) {
  const SBandGeometry g = BandGeometry(bandIndex);
  const int32_t s = SlotOf(bandIndex, channel);
  if (s < 0) return -1;
  uint8_t* out = plane.data.get();
  const int64_t e = GetBandSize(s);
  int32_t decoded = 0;
  if (e == 0) {
    // An empty band reads as the blank band FetchBand serves.
    const bool inverted = IsBandCompressed(s) && displayInversion;
    std::memset(out, inverted ? 0xFF : 0, static_cast<size_t>(g.bytesInBand));
  } else {
    // The plane keeps its read buffer from band to band and replaces it only for a larger one.
    if (plane.storedCapacity < e) {
      plane.stored.reset();
      plane.stored = AllocateBlockOf<uint8_t>(e + kBandSlack);
      plane.storedCapacity = plane.stored ? e : 0;
      if (!plane.stored) return -1;
    }
    uint8_t* stored = plane.stored.get();
    // Cleared after each band's own length, since a reused buffer may hold bytes of a longer band
    // there.
    std::memset(stored + e, 0, kBandSlack);
    if (!ReadBand(s, stored, e)) return -1;
    if (!IsBandCompressed(s)) {
      // A raw band is used as it is stored: it must hold the whole band.
      if (e < g.decodedSize) {
        Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandSize error).");
        return -1;
      }
      // Only the band's own bytes are copied; a raw band may be stored longer than that.
      std::memcpy(out, stored, static_cast<size_t>(g.bytesInBand));
    } else {
      if (!DecompressBand(out, g.bytesInLine * 8, g.bandRows, stored, e, highByteFirst, s))
        return -1;
      decoded = 1;
    }
  }
  if (swap) SwapWordBytes(out, (g.bytesInBand + 3) / 4);
  if (invert) InvertWords(reinterpret_cast<uint32_t*>(out), (g.bytesInBand + 3) / 4);
  return decoded;
}

bool CPageBuffer::LoadChannelsSideBySide(int32_t bandIndex, bool swapWords, bool forceCopy,
                                         const RunItems& runItems) {
  if (SlotOf(bandIndex, 0) < 0) return false;
  // A band read ahead into a slot is served from there, one channel after
  // another.
  for (int32_t c = 0; c < channelCount; ++c)
    if (SlotHolds(SlotOf(bandIndex, c))) return LoadBand(bandIndex, swapWords, forceCopy);
  SetBandGeometry(bandIndex, 0);
  // The shared band buffers keep what they held: not this band.
  ForgetCurrentBand();
  // Each channel is decoded into its plane, which takes the decoder's
  // padded rows.
  if (!EnsureChannelBuffers(band.decodeCapacity)) return false;
  const bool swap = highByteFirst && rasterDepth == 1 && swapWords;
  // No test of the depth is needed: LoadBand also inverts RGB at every depth for the
  // channel-interleaved style, the only one that gets here.
  const bool invert = colorantFamily == ColorantFamily::kRGB;
  // Each channel writes its own element, so the threads need no lock. A channel that was not run
  // keeps -1 and counts as failed.
  std::vector<int32_t> results(static_cast<size_t>(channelCount), -1);
  runItems(channelCount, [&](int32_t c) {
    results[static_cast<size_t>(c)] =
        LoadChannelOfBand(bandIndex, c, swap, invert, planes_[static_cast<size_t>(c)]);
  });
  for (const int32_t r : results) {
    if (r < 0) return false;
    // Added up after runItems has returned, so it must not return before its items are done.
    decodeCount_ += r;
  }
  return true;
}

// To be called before LoadChannelApart, which expects the planes to exist. Afterwards channels can
// be loaded at different bands at once, because no shared band buffer is involved.
bool CPageBuffer::PrepareChannelsApart() {
  if (!LoadsChannelsApart()) return false;
  // The shared band buffers keep what they held: no band of the planes.
  ForgetCurrentBand();
  // The first band is the tallest.
  return EnsureChannelBuffers(BandGeometry(0).decodeCapacity);
}

bool CPageBuffer::LoadChannelApart(int32_t bandIndex, int32_t channel, bool swapWords) {
  if (channel < 0 || static_cast<size_t>(channel) >= planes_.size()) return false;
  return LoadChannelBandInto(bandIndex, channel, swapWords, planes_[static_cast<size_t>(channel)]);
}

// Like LoadChannelApart, but into a plane of the caller's, which is allocated on first use. The
// channel is still checked against the page's planes, so these must have been set up.
bool CPageBuffer::LoadChannelBandInto(int32_t bandIndex, int32_t channel, bool swapWords,
                                      ChannelPlane& plane) {
  if (channel < 0 || static_cast<size_t>(channel) >= planes_.size() || bandIndex < 0 ||
      bandIndex >= GetBandsPerChannel())
    return false;
  // The first band is the tallest.
  const int64_t size = BandGeometry(0).decodeCapacity;
  if (!plane.data || plane.capacity < size) {
    plane.data.reset();
    plane.data = AllocateBlockOf<uint8_t>(size + kBandSlack);
    plane.capacity = plane.data ? size : 0;
    if (!plane.data) return false;
  }
  const bool swap = highByteFirst && rasterDepth == 1 && swapWords;
  const int32_t r =
      LoadChannelOfBand(bandIndex, channel, swap, colorantFamily == ColorantFamily::kRGB, plane);
  if (r < 0) return false;
  // The lock covers only the counter, which channels on other threads may be changing too; reading
  // and decoding are done by then.
  const std::lock_guard hold(CacheLock());
  decodeCount_ += r;
  return true;
}

// Fetches a band and spreads it over the planes. Where no byte has to change and no copy is asked
// for, the single and band-interleaved styles leave the data in place. GetBandData repeats that
// decision, so it must be called with the same swapWords and forceCopy.
bool CPageBuffer::LoadBand(int32_t bandIndex, bool swapWords, bool forceCopy,
                           const RunItems& runItems) {
  if (runItems && LoadsChannelsApart())
    return LoadChannelsSideBySide(bandIndex, swapWords, forceCopy, runItems);
  SetBandGeometry(bandIndex, 0);
  if (!FetchBand(bandIndex, 0)) return false;
  if (!EnsureChannelBuffers(0)) return false;
  const bool swap = highByteFirst && rasterDepth == 1 && swapWords;
  const bool invert = colorantFamily == ColorantFamily::kRGB &&
                      (rasterDepth == 1 || interleavingStyle == InterleavingStyle::kChannel);
  const int64_t bytes = band.bytesInBand;
  switch (interleavingStyle) {
    case InterleavingStyle::kSingle:
      if (swap || invert || forceCopy) {
        const uint8_t* source = GetBandPointer(0);
        if (!source) return false;
        std::memcpy(planes_[0].data.get(), source, static_cast<size_t>(bytes));
        if (swap) SwapBandWords(0);
      }
      break;
    case InterleavingStyle::kPixel: {
      // One byte per sample: the channels of a pixel side by side.
      if (rasterDepth != 8) return false;
      const uint8_t* source = GetBandPointer(0);
      if (!source) return false;
      const int64_t n = channelCount;
      const int64_t width = band.bandWidth;
      // Plane lines are padded to 4 bytes: a width of 5 gives lines of 8, with bytes 5 to 7 set to
      // 0 below.
      const int64_t planeLine = (width + 3) & ~int64_t{3};
      for (int32_t i = 0; i < channelCount; ++i) {
        uint8_t* plane = planes_[i].data.get();
        for (int64_t row = 0; row < band.bandRows; ++row) {
          // Each channel starts at its own offset and steps over the others. In a 3-channel line,
          // channel 1 takes pixel 2 from byte 1 + 2 * 3 = 7.
          const uint8_t* in = source + row * band.bytesInLine + i;
          uint8_t* out = plane + row * planeLine;
          for (int64_t x = 0; x < width; ++x) out[x] = in[x * n];
          for (int64_t x = width; x < planeLine; ++x) out[x] = 0;
        }
      }
      break;
    }
    case InterleavingStyle::kBand:
      if (swap || invert || forceCopy) {
        const uint8_t* source = GetBandPointer(0);
        if (!source) return false;
        for (int32_t i = 0; i < channelCount; ++i) {
          // The planes follow one another in the band: with 1000 bytes per plane, channel 2 starts
          // at byte 2000.
          std::memcpy(planes_[i].data.get(), source + i * bytes, static_cast<size_t>(bytes));
          if (swap) SwapBandWords(i);
        }
      }
      break;
    case InterleavingStyle::kChannel:
      for (int32_t i = 0; i < channelCount; ++i) {
        // Each channel is copied before the next one is fetched, because without the cache that
        // fetch reuses the same shared buffers. That is why this style copies even when nothing
        // has to be changed.
        SetBandGeometry(bandIndex, i);
        if (!FetchBand(bandIndex, i)) return false;
        const uint8_t* source = GetBandPointer(0);
        if (!source) return false;
        std::memcpy(planes_[i].data.get(), source, static_cast<size_t>(bytes));
        if (swap) SwapBandWords(i);
      }
      break;
    default:
      return false;
  }
  if (invert) {
    const int64_t words = (bytes + 3) / 4;
    // Inversion works on the planes, which hold copies in every case that inverts. The fetched
    // band stays as it was, so a cached band is not inverted twice.
    const int32_t planes = interleavingStyle == InterleavingStyle::kSingle ? 1 : channelCount;
    for (int32_t i = 0; i < planes; ++i)
      InvertWords(reinterpret_cast<uint32_t*>(planes_[i].data.get()), words);
  }
  return true;
}

// Returns where LoadBand left a channel: its plane if the data was copied, otherwise a place
// within the fetched band. The pointer belongs to the page and is overwritten or dropped by later
// loads. Null means an unknown channel or style, or nothing loaded yet.
uint8_t* CPageBuffer::GetBandData(int32_t channel, bool swapWords, bool forceCopy) {
  if (channel < 0 || channel >= ColorantCount()) return nullptr;
  // Planes exist once a band was loaded or the page prepared its buffers.
  uint8_t* const plane = static_cast<size_t>(channel) < planes_.size()
                             ? planes_[static_cast<size_t>(channel)].data.get()
                             : nullptr;
  const bool swap = highByteFirst && rasterDepth == 1 && swapWords;
  const bool invert = colorantFamily == ColorantFamily::kRGB &&
                      (rasterDepth == 1 || interleavingStyle == InterleavingStyle::kChannel);
  const bool copied = swap || invert || forceCopy;
  switch (interleavingStyle) {
    case InterleavingStyle::kSingle:
      return copied ? plane : GetBandPointer(0);
    case InterleavingStyle::kBand:
      return copied ? plane : GetBandPointer(channel * band.bytesInBand);
    case InterleavingStyle::kPixel:
    case InterleavingStyle::kChannel:
      return plane;
    default:
      return nullptr;
  }
}
