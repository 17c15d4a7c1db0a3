#include "platform/memory/MemoryFigures.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex gMutex;
std::function<uint64_t()> gPhysicalSource;
std::function<uint64_t()> gAvailableSource;

uint64_t PageFigure(int name) {
  const long pages = sysconf(name);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// "MemAvailable" counts reclaimable caches too, which is what can really be
// had; the free-page count is the fallback on kernels without it.
uint64_t RealAvailable() {
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kib) * 1024u;
  }
  return PageFigure(_SC_AVPHYS_PAGES);
}

}  // namespace

uint64_t PhysicalMemory() {
  std::function<uint64_t()> source;
  {
    std::lock_guard lock(gMutex);
    source = gPhysicalSource;
  }
  return source ? source() : PageFigure(_SC_PHYS_PAGES);
}

uint64_t AvailableMemory() {
  std::function<uint64_t()> source;
  {
    std::lock_guard lock(gMutex);
    source = gAvailableSource;
  }
  return source ? source() : RealAvailable();
}

void SetPhysicalMemorySource(std::function<uint64_t()> source) {
  std::lock_guard lock(gMutex);
  gPhysicalSource = std::move(source);
}

void SetAvailableMemorySource(std::function<uint64_t()> source) {
  std::lock_guard lock(gMutex);
  gAvailableSource = std::move(source);
}

void ReuseLargeBlocks() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // One heap for every thread: blocks drawn on workers and freed on the
    // main thread otherwise stay behind in each worker's own heap.
    mallopt(M_ARENA_MAX, 1);
  });
}

void AdviseHugePages(void* address, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (address && bytes) ::madvise(address, bytes, MADV_HUGEPAGE);
#else
  (void)address;
  (void)bytes;
#endif
}

}  // namespace platform
