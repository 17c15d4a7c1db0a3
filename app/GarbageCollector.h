#pragma once
// VTGarbageCollector: frees cached page-buffer blocks, regularly while a page
// is shown and at once when an allocation fails.
//
// The application runs SpendTime as a periodical, repeating only while a page
// is attached to the roam view; the collector itself purges at most once per
// 6 ticks. The grow zone is the allocator's new handler: it sends the
// collector the grow-zone message, and the failed allocation is retried only
// when that purge freed bytes, otherwise std::bad_alloc follows.

#include <cstdint>
#include <new>

class VTGarbageCollector {
 public:
  // The caches are purged only when they hold at least this much (old
  // blocks always go).
  static constexpr int64_t kPurgeLimit = 0x2000000;  // 32 MiB
  // Ticks that must have passed (more than) since the last purge.
  static constexpr uint64_t kPurgeInterval = 6;
  // The grow-zone message; its parameter points to an int64_t that receives
  // the bytes freed.
  static constexpr int32_t kGrowZoneMessage = 801;

  VTGarbageCollector() = default;
  // Removes its grow zone when it installed one.
  ~VTGarbageCollector();
  VTGarbageCollector(const VTGarbageCollector&) = delete;
  VTGarbageCollector& operator=(const VTGarbageCollector&) = delete;

  // The periodical's turn.
  void SpendTime();
  // The grow-zone message purges and reports the bytes freed (never
  // negative); other messages are ignored.
  void ListenToMessage(int32_t message, void* param);

  // Makes this collector the allocator's grow zone (std::set_new_handler);
  // the handler that was in place comes back on removal.
  void InstallGrowZone();
  void RemoveGrowZone();

 private:
  static void GrowZone();

  uint64_t lastPurge_ = 0;
  bool growZoneInstalled_ = false;
  std::new_handler previousHandler_ = nullptr;
};
