#pragma once
// The cache-table registry and the memory purge.
//
// Page buffers keep the bands they have read in band caches, the Viewer's
// largest memory users. Every cache table registers here, and PurgeCaches
// frees cached band blocks that have not been used for a while, harder when
// memory is short. The purge reads and updates the table and slot fields
// directly; owners must test a slot's sizes before using its blocks, since
// any allocation may purge every block except those of the band that the
// owner protected with SetCacheTableStamp.
//
// All sizes and totals are 64-bit. Stamps are tick counts (platform::Ticks).
// The registry, the passes and every owner's changes to its table hold
// CacheLock, so that a page may be read by several threads at once: each
// slot a reader is using is pinned, and pinned slots are never freed.

#include <cstdint>
#include <mutex>

// One cached band: its bytes as stored in the file and decoded, both from
// AllocateBlock (null with size 0 when not held).
struct SBandCacheSlot {
  uint64_t lastUse = 0;  // tick count of the band's last fetch
  int64_t storedSize = 0;
  void* storedBlock = nullptr;
  int64_t decodedSize = 0;
  void* decodedBlock = nullptr;
  // Readers using the decoded block; the slot keeps its blocks while any.
  int32_t pins = 0;
};

// The head of a page buffer's band cache. The totals are the sums of the
// charges of the blocks held: a block's size and what it costs beyond it,
// so that a page of many tiny bands cannot hold many times the bytes its
// owner allows.
struct SBandCacheTable {
  int64_t storedTotal = 0;
  int64_t decodedTotal = 0;
  int32_t slotCount = 0;
  SBandCacheSlot* slots = nullptr;
  // Bytes every held block costs beyond its recorded size (its owner's slack,
  // the block's header, the allocator's own).
  int64_t blockCost = 0;
  // The bytes a held block of `size` bytes counts for in the totals; 0 for
  // no block.
  int64_t Charge(int64_t size) const { return size > 0 ? size + blockCost : 0; }
};

// The registry's record of one table.
struct CacheTableNode {
  // Slots whose last-use stamp is at or after this tick are never freed.
  uint64_t protectedStamp = 0;
  // Age in ticks a slot must reach before an ordinary pass frees it;
  // adapts between 0 and 3600.
  int64_t interval = 600;
  // Oldest last-use stamp seen by the last pass that freed nothing; 0 when
  // there is none. Lets later passes return without scanning.
  uint64_t due = 0;
  SBandCacheTable* table = nullptr;
};

// The lock of the registry and of every registered table.
std::recursive_mutex& CacheLock();

// Appends the table to the registry; false when the node cannot be made.
bool RegisterCacheTable(SBandCacheTable* table);
// Removes the table's first node; nothing when it is not registered.
void UnregisterCacheTable(SBandCacheTable* table);
// Protects the band fetched last: slots used at or after the stamp stay.
void SetCacheTableStamp(SBandCacheTable* table, uint64_t stamp);
// The registry's node of a table, or null (for inspection).
CacheTableNode* FindCacheTableNode(const SBandCacheTable* table);

// Sum over the registered tables of the stored totals (stored), the decoded
// totals (decoded), both, or 0 with neither.
int64_t GetCacheTotals(bool stored, bool decoded);

// Three passes over every registered table: a forced pass that frees blocks
// untouched for a minute, then, when the caches hold at least `limit` bytes,
// an aggressive pass over decoded blocks and an ordinary pass. True when any
// block was freed.
bool PurgeCaches(int64_t limit);

// One pass over one table; true when it freed something.
bool PurgeTable(CacheTableNode& node, bool aggressive, bool forced);

// Frees one block of one slot, the decoded one first, unless the slot is
// protected or pinned; true when a block was freed.
bool ReleaseSlot(CacheTableNode& node, SBandCacheSlot& slot);
