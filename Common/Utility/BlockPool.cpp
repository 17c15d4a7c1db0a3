#include "Common/Utility/BlockPool.h"

#include <algorithm>
#include <memory>

#include "platform/memory/MemoryFigures.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCK_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BLOCK_POOL_ASAN)
#define BLOCK_POOL_ASAN 1
#endif
#ifndef BLOCK_POOL_ASAN
#define BLOCK_POOL_ASAN 0
#endif
#if BLOCK_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kAlignment = 16;

void PoisonBlocks([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
#if BLOCK_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

void UnpoisonBlocks([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
#if BLOCK_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

}  // namespace

void CBlockPool::ChunkFree::operator()(std::byte* chunk) const {
  ::operator delete (chunk, std::align_val_t{kChunkSize});
}

CBlockPool::CBlockPool(size_t blockSize)
    : blockSize_(std::min(kChunkSize, (std::max(blockSize, sizeof(void*)) + kAlignment - 1) /
                                          kAlignment * kAlignment)) {}

CBlockPool::~CBlockPool() {
  for (const auto& chunk : chunks_) UnpoisonBlocks(chunk.get(), kChunkSize);
}

void* CBlockPool::Allocate() {
  std::lock_guard lock(mutex_);
  void* block = nullptr;
  if (free_) {
    UnpoisonBlocks(free_, sizeof(FreeBlock));
    block = free_;
    free_ = free_->next;
  } else {
    if (static_cast<size_t>(end_ - next_) < blockSize_) {
      // The chunk comes from the heap rather than straight from the system
      // so that leak checkers see what the objects in it point to.
      std::unique_ptr<std::byte, ChunkFree> chunk(
          static_cast<std::byte*>(::operator new (kChunkSize, std::align_val_t{kChunkSize})));
      platform::AdviseHugePages(chunk.get(), kChunkSize);
      PoisonBlocks(chunk.get(), kChunkSize);
      next_ = chunk.get();
      end_ = next_ + kChunkSize;
      chunks_.push_back(std::move(chunk));
    }
    block = next_;
    next_ += blockSize_;
  }
  UnpoisonBlocks(block, blockSize_);
  return block;
}

void CBlockPool::Free(void* block) {
  if (!block) return;
  std::lock_guard lock(mutex_);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
  // The link is poisoned with the rest: only the pool reads it, unpoisoned
  // first.
  PoisonBlocks(block, blockSize_);
}

size_t CBlockPool::ChunkBytes() const {
  std::lock_guard lock(mutex_);
  return chunks_.size() * kChunkSize;
}
