/*
 * Frees cached band blocks by age and memory pressure, and keeps the list of tables they belong
 * to. PurgeCaches runs up to three passes, each calling PurgeTable on one table after another;
 * that picks slots by age and hands them to ReleaseSlot. Decisions rest on totals summed over all
 * registered tables plus the free memory, so freeing in one table changes the outcome for the
 * next. ReleaseSlot takes no lock itself and relies on its caller holding CacheLock.
 */
#include "foundation/CachePurge.h"

#include <algorithm>
#include <list>
#include <new>

#include "foundation/Memory.h"
#include "platform/clock/Ticks.h"

namespace {

// Registration order is kept: every pass visits the tables in that order.
std::list<CacheTableNode>& Registry() {
  // List nodes keep their addresses, so a pointer from FindCacheTableNode stays good until that
  // node is unregistered.
  static std::list<CacheTableNode> registry;
  return registry;
}

constexpr int64_t kMaxInterval = 3600;  // one minute of ticks
constexpr int64_t kIntervalStep = 6;
constexpr int64_t kForcedAge = 3600;         // the forced pass frees what is a minute old
constexpr int64_t kKeepFree = 64ll << 20;    // memory the caches must leave to the rest
constexpr int64_t kEnoughFreed = 8ll << 20;  // an ordinary pass stops after freeing this

// The memory figures a pass decides by.
struct Figures {
  int64_t total;    // T: stored plus decoded bytes of every table
  int64_t decoded;  // D
  int64_t budget;   // B = T + F - 64 MiB
  int64_t mark;     // Q: three quarters of the budget
  bool Sufficient() const { return total < budget && decoded < mark; }
};

// Since the budget adds free memory to the total, total < budget means more than 64 MiB is free.
// With 400 MiB cached, 300 of it decoded, and 164 MiB free, the budget is 500 MiB and the mark
// 375, which is sufficient; 380 MiB decoded would not be.
Figures CurrentFigures() {
  Figures f;
  f.total = GetCacheTotals(true, true);
  f.decoded = GetCacheTotals(false, true);
  f.budget = f.total + GetFreeMemory() - kKeepFree;
  f.mark = (f.budget >> 1) + (f.budget >> 2);
  return f;
}

bool HoldsBytes(const SBandCacheSlot& slot) {
  return slot.storedSize > 0 || slot.decodedSize > 0;
}

}  // namespace

std::recursive_mutex& CacheLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool RegisterCacheTable(SBandCacheTable* table) {
  if (table == nullptr) return false;
  const std::lock_guard hold(CacheLock());
  try {
    CacheTableNode node;
    node.table = table;
    Registry().push_back(node);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void UnregisterCacheTable(SBandCacheTable* table) {
  const std::lock_guard hold(CacheLock());
  auto& registry = Registry();
  auto it = std::find_if(registry.begin(), registry.end(),
                         [table](const CacheTableNode& n) { return n.table == table; });
  if (it != registry.end()) registry.erase(it);
}

CacheTableNode* FindCacheTableNode(const SBandCacheTable* table) {
  const std::lock_guard hold(CacheLock());
  for (auto& node : Registry())
    if (node.table == table) return &node;
  return nullptr;
}

void SetCacheTableStamp(SBandCacheTable* table, uint64_t stamp) {
  const std::lock_guard hold(CacheLock());
  if (CacheTableNode* node = FindCacheTableNode(table)) node->protectedStamp = stamp;
}

int64_t GetCacheTotals(bool stored, bool decoded) {
  const std::lock_guard hold(CacheLock());
  int64_t sum = 0;
  for (const auto& node : Registry()) {
    if (stored) sum += node.table->storedTotal;
    if (decoded) sum += node.table->decodedTotal;
  }
  return sum;
}

bool ReleaseSlot(CacheTableNode& node, SBandCacheSlot& slot) {
  // A new node's stamp is 0, which protects every slot until the owner sets a stamp.
  if (slot.pins > 0 || slot.lastUse >= node.protectedStamp) return false;
  SBandCacheTable& table = *node.table;
  if (slot.decodedSize > 0) {
    // The charge must come off before the size is zeroed: Charge(0) is 0, and the total would stay
    // too high.
    table.decodedTotal -= table.Charge(slot.decodedSize);
    slot.decodedSize = 0;
    FreeBlock(slot.decodedBlock);
    slot.decodedBlock = nullptr;
    return true;
  }
  if (slot.storedSize > 0) {
    table.storedTotal -= table.Charge(slot.storedSize);
    slot.storedSize = 0;
    FreeBlock(slot.storedBlock);
    slot.storedBlock = nullptr;
    return true;
  }
  return false;
}

bool PurgeTable(CacheTableNode& node, bool aggressive, bool forced) {
  const std::lock_guard hold(CacheLock());
  SBandCacheTable& table = *node.table;
  if (table.storedTotal + table.decodedTotal == 0) return false;

  Figures f = CurrentFigures();
  const int64_t startTotal = f.total;
  if (!forced && f.Sufficient()) return false;

  // Signed: in the first minute after start-up the cutoff lies before tick 0.
  const int64_t now = static_cast<int64_t>(platform::Ticks());
  const int64_t cutoff = now - (forced ? kForcedAge : node.interval);

  bool freed = false;
  bool success = false;
  // A due stamp later than the cutoff means even the oldest slot is too young. With due 10000 and
  // interval 600, tick 10300 gives cutoff 9700 and no scan.
  const bool scan = !(node.due != 0 && static_cast<int64_t>(node.due) > cutoff);
  bool sawSlot = false;
  uint64_t oldest = 0;
  if (scan) {
    for (int32_t i = 0; i < table.slotCount && !success; ++i) {
      SBandCacheSlot& slot = table.slots[i];
      if (!HoldsBytes(slot)) continue;
      if (!sawSlot || slot.lastUse < oldest) oldest = slot.lastUse;
      sawSlot = true;
      if (static_cast<int64_t>(slot.lastUse) > cutoff) continue;
      // The aggressive pass takes only slots with decoded bytes, and only while the decoded total
      // is at or above the mark.
      if (aggressive && !forced && !(f.decoded >= f.mark && slot.decodedSize > 0)) continue;
      if (!ReleaseSlot(node, slot)) continue;
      freed = true;
      f = CurrentFigures();
      if (forced) continue;
      if (startTotal - f.total >= kEnoughFreed || f.Sufficient()) success = true;
    }
  }
  if (freed) {
    node.interval = std::min(node.interval + kIntervalStep, kMaxInterval);
    node.due = 0;
    return true;
  }
  // Freeing nothing lowers the age asked for next time, so repeated passes under pressure reach
  // younger bands. A skipped scan keeps the old due stamp.
  node.interval = std::max(node.interval - kIntervalStep, int64_t{0});
  if (scan) node.due = sawSlot ? oldest : 0;
  return false;
}

bool PurgeCaches(int64_t limit) {
  const std::lock_guard hold(CacheLock());
  // Away from OS X the limit is ignored and all three passes run.
  const bool pressure = !IsOSX() || GetCacheTotals(true, true) >= limit;
  bool any = false;
  auto pass = [&any](bool aggressive, bool forced) {
    auto& registry = Registry();
    for (auto& node : registry)
      if (PurgeTable(node, aggressive, forced)) any = true;
  };
  pass(false, true);
  if (pressure) {
    pass(true, false);
    pass(false, false);
  }
  return any;
}
