// FileMapping: mmap and munmap of a whole file, read-only and shared, and
// the SIGBUS handler that guards the mappings against a file cut short.
#include "platform/files/FileMapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The guarded ranges: a fixed table the signal handler reads without a
// lock. An entry is claimed (kClaimed), filled, then published (kLive);
// the handler only reads live entries.
constexpr int32_t kGuards = 1024;
enum : int32_t { kFree = 0, kClaimed = 1, kLive = 2 };

struct Guard {
  std::atomic<int32_t> state{kFree};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

Guard gGuards[kGuards];
struct sigaction gPrevious {};
uintptr_t gPageSize = 4096;
std::once_flag gInstalled;
bool gInstalledOk = false;

void PassOn(int signal, siginfo_t* info, void* context) {
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(signal, info, context);
    return;
  }
  if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(signal);
    return;
  }
  // The default action: returning re-runs the faulting read, which now
  // faults with the default in place.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
  for (Guard& g : gGuards) {
    if (g.state.load(std::memory_order_acquire) != kLive) continue;
    const uintptr_t begin = g.begin.load(std::memory_order_relaxed);
    const uintptr_t end = g.end.load(std::memory_order_relaxed);
    if (at < begin || at >= end) continue;
    // Zeros over the page past the file's end; the read goes on there.
    const uintptr_t page = at & ~(gPageSize - 1);
    void* p = mmap(reinterpret_cast<void*>(page), gPageSize, PROT_READ,
                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) break;
    g.cut.store(true, std::memory_order_release);
    return;
  }
  PassOn(signal, info, context);
}

void Install() {
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) gPageSize = static_cast<uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  gInstalledOk = sigaction(SIGBUS, &action, &gPrevious) == 0;
}

int32_t ClaimGuard(uintptr_t begin, uintptr_t end) {
  for (int32_t i = 0; i < kGuards; ++i) {
    int32_t expected = kFree;
    if (!gGuards[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
      continue;
    gGuards[i].begin.store(begin, std::memory_order_relaxed);
    gGuards[i].end.store(end, std::memory_order_relaxed);
    gGuards[i].cut.store(false, std::memory_order_relaxed);
    gGuards[i].state.store(kLive, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseGuard(int32_t i) {
  gGuards[i].state.store(kClaimed, std::memory_order_release);
  gGuards[i].begin.store(0, std::memory_order_relaxed);
  gGuards[i].end.store(0, std::memory_order_relaxed);
  gGuards[i].state.store(kFree, std::memory_order_release);
}

}  // namespace

FileMapping::~FileMapping() {
  Unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept {
  *this = std::move(other);
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    guard_ = std::exchange(other.guard_, -1);
  }
  return *this;
}

bool FileMapping::Map(int fd) {
  Unmap();
  std::call_once(gInstalled, Install);
  if (!gInstalledOk) return false;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  const auto n = static_cast<size_t>(info.st_size);
  void* p = mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  const auto begin = reinterpret_cast<uintptr_t>(p);
  // The whole of the last page: a read past the end of a file cut short
  // may fault anywhere in the mapped pages.
  const uintptr_t end = begin + ((n + gPageSize - 1) & ~(gPageSize - 1));
  const int32_t guard = ClaimGuard(begin, end);
  if (guard < 0) {
    munmap(p, n);
    return false;
  }
  data_ = static_cast<const uint8_t*>(p);
  size_ = info.st_size;
  guard_ = guard;
  return true;
}

void FileMapping::Unmap() {
  if (guard_ >= 0) ReleaseGuard(guard_);
  guard_ = -1;
  if (data_) munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

bool FileMapping::WasCut() const {
  return guard_ >= 0 && gGuards[guard_].cut.load(std::memory_order_acquire);
}

}  // namespace platform
