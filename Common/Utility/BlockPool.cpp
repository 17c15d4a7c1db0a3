#include "Common/Utility/BlockPool.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/memory/MemoryFigures.h"
#include "platform/memory/Poison.h"

namespace {

constexpr size_t kAlignment = 16;

}  // namespace

void CBlockPool::ChunkFree::operator()(std::byte* chunk) const {
  ::operator delete (chunk, std::align_val_t{kChunkSize});
}

CBlockPool::CBlockPool(size_t blockSize)
    : blockSize_((std::max(blockSize, sizeof(void*)) + kAlignment - 1) / kAlignment * kAlignment) {
  if (blockSize_ > kChunkSize) throw std::invalid_argument("a pool's blocks are at most a chunk");
}

CBlockPool::~CBlockPool() {
  for (const auto& chunk : chunks_) platform::UnpoisonMemory(chunk.get(), kChunkSize);
}

void* CBlockPool::Allocate() {
  std::lock_guard lock(mutex_);
  void* block = nullptr;
  if (free_) {
    platform::UnpoisonMemory(free_, sizeof(FreeBlock));
    block = free_;
    free_ = free_->next;
  } else {
    if (static_cast<size_t>(end_ - next_) < blockSize_) {
      // The chunk comes from the heap rather than straight from the system
      // so that leak checkers see what the objects in it point to.
      std::unique_ptr<std::byte, ChunkFree> chunk(
          static_cast<std::byte*>(::operator new (kChunkSize, std::align_val_t{kChunkSize})));
      platform::AdviseHugePages(chunk.get(), kChunkSize);
      platform::PoisonMemory(chunk.get(), kChunkSize);
      // Kept before it is cut: a refused push_back frees the chunk, and the
      // cut must not point into it then.
      chunks_.push_back(std::move(chunk));
      next_ = chunks_.back().get();
      end_ = next_ + kChunkSize;
    }
    block = next_;
    next_ += blockSize_;
  }
  platform::UnpoisonMemory(block, blockSize_);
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
  platform::PoisonMemory(block, blockSize_);
}

size_t CBlockPool::ChunkBytes() const {
  std::lock_guard lock(mutex_);
  return chunks_.size() * kChunkSize;
}
