#pragma once
// CBlockPool: memory for objects of one kind made by the thousand, the job
// records of a log-in (tickets, workflow steps, files). Blocks are cut from
// 2 MiB chunks that the system is asked to back with huge pages, and freed
// blocks are kept for the next ones. Filling fresh memory a page at a time
// was most of a log-in's cost (a fault per 4 KiB); a chunk faults once, and
// a second log-in reuses what the first one's job list held. Chunks stay
// with the pool until the process ends. Thread-safe.
//
// CPooled<T> gives a class the operator new and delete that take its
// objects from a pool of their size: `class CJobTicket : public
// CPooled<CJobTicket>`. A larger object (a derived class) goes to the
// ordinary heap.
//
// In the address sanitiser's builds a freed block is poisoned until it is
// handed out again, and the classes' objects come from the ordinary heap:
// the sanitiser's own heap keeps freed memory longer before reusing it and
// reports objects never deleted, which a pool that holds its chunks to the
// end would hide.

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/memory/Poison.h"

class CBlockPool {
 public:
  static constexpr size_t kChunkSize = size_t{2} << 20;

  // Blocks of `blockSize` bytes (at least a pointer's, rounded up to 16);
  // throws std::invalid_argument past kChunkSize.
  explicit CBlockPool(size_t blockSize);
  CBlockPool(const CBlockPool&) = delete;
  CBlockPool& operator=(const CBlockPool&) = delete;
  ~CBlockPool();

  // A block, aligned to 16 bytes; throws std::bad_alloc without memory.
  void* Allocate();
  // A block of this pool back; null is ignored.
  void Free(void* block);

  size_t BlockSize() const { return blockSize_; }
  // Bytes of chunks taken from the system so far.
  size_t ChunkBytes() const;

 private:
  struct ChunkFree {
    void operator()(std::byte* chunk) const;
  };

  // A freed block holds the next freed one in its first bytes.
  struct FreeBlock {
    FreeBlock* next;
  };

  const size_t blockSize_;
  mutable std::mutex mutex_;
  FreeBlock* free_ = nullptr;
  std::byte* next_ = nullptr;  // the rest of the newest chunk
  std::byte* end_ = nullptr;
  std::vector<std::unique_ptr<std::byte, ChunkFree>> chunks_;
};

template <typename T>
class CPooled {
 public:
  // Objects of T come from the pool, others (a derived class) from the heap.
  static constexpr bool kPooled = !platform::kAddressSanitizer;

  static void* operator new(size_t size) {
    static_assert(alignof(T) <= 16 && sizeof(T) <= CBlockPool::kChunkSize,
                  "a pool's blocks are aligned to 16 bytes and at most a chunk");
    return kPooled && size == sizeof(T) ? Pool().Allocate() : ::operator new(size);
  }
  static void operator delete(void* object, size_t size) {
    if (kPooled && size == sizeof(T))
      Pool().Free(object);
    else
      ::operator delete(object);
  }

  // The pool of T's objects, made on first use; it lives as long as the
  // process, so objects freed by other static objects' destructors still
  // find it.
  static CBlockPool& Pool() {
    static CBlockPool* const pool = new CBlockPool(sizeof(T));
    return *pool;
  }

 protected:
  CPooled() = default;
  ~CPooled() = default;
};
