/*
 * Trims the page caches along two paths that share one purge limit: a timed one that waits out an
 * interval, and a memory-shortage one that purges at once and measures what it gained. The second
 * starts in a static new handler, which finds the installed collector through a file-level
 * pointer.
 */
#include "app/GarbageCollector.h"

#include <algorithm>
#include <atomic>

#include "foundation/CachePurge.h"
#include "platform/clock/Ticks.h"

namespace {

// A new handler takes no arguments, so the collector has to be reachable from here.
std::atomic<VTGarbageCollector*> gGrowZoneCollector{nullptr};

}  // namespace

VTGarbageCollector::~VTGarbageCollector() {
  RemoveGrowZone();
}

void VTGarbageCollector::SpendTime() {
  const uint64_t now = platform::Ticks();
  // With a last purge at tick 100, tick 106 still returns and 107 purges.
  if (now - lastPurge_ <= kPurgeInterval) return;
  lastPurge_ = now;
  PurgeCaches(kPurgeLimit);
}

void VTGarbageCollector::ListenToMessage(int32_t message, void* param) {
  if (message != kGrowZoneMessage) return;
  const int64_t before = GetCacheTotals(true, true);
  PurgeCaches(kPurgeLimit);
  const int64_t after = GetCacheTotals(true, true);
  if (param) *static_cast<int64_t*>(param) = std::max<int64_t>(0, before - after);
}

void VTGarbageCollector::InstallGrowZone() {
  if (growZoneInstalled_) return;
  // Stored before the handler goes in, so the handler finds a collector from its first call.
  gGrowZoneCollector.store(this);
  previousHandler_ = std::set_new_handler(&VTGarbageCollector::GrowZone);
  growZoneInstalled_ = true;
}

void VTGarbageCollector::RemoveGrowZone() {
  if (!growZoneInstalled_) return;
  std::set_new_handler(previousHandler_);
  gGrowZoneCollector.store(nullptr);
  growZoneInstalled_ = false;
}

void VTGarbageCollector::GrowZone() {
  VTGarbageCollector* collector = gGrowZoneCollector.load();
  int64_t freed = 0;
  if (collector) collector->ListenToMessage(kGrowZoneMessage, &freed);
  // Returning lets the allocation try again; with nothing freed it would
  // only fail again.
  if (freed <= 0) throw std::bad_alloc();
}
