// The pool the job records' objects are made in: blocks apart and aligned
// across chunks, freed blocks handed out again before a chunk is taken,
// threads allocating and freeing side by side, and a larger (derived)
// object going to the ordinary heap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Common/Utility/BlockPool.h"

namespace {

TEST(BlockPool, BlocksAreApartAlignedAndReusedBeforeANewChunk) {
  CBlockPool pool(1000);
  EXPECT_EQ(pool.BlockSize(), 1008u);
  EXPECT_EQ(pool.ChunkBytes(), 0u);
  EXPECT_THROW(CBlockPool(CBlockPool::kChunkSize + 1), std::invalid_argument);
  // Past the first chunk: each block its own bytes, written whole.
  const size_t perChunk = CBlockPool::kChunkSize / pool.BlockSize();
  std::vector<void*> blocks;
  for (size_t i = 0; i < perChunk + 10; ++i) {
    void* b = pool.Allocate();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    std::memset(b, static_cast<int>(i & 0xFF), pool.BlockSize());
    blocks.push_back(b);
  }
  EXPECT_EQ(pool.ChunkBytes(), 2 * CBlockPool::kChunkSize);
  std::vector<void*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (static_cast<char*>(sorted[i]) - static_cast<char*>(sorted[i - 1]) <
        static_cast<ptrdiff_t>(pool.BlockSize()))
      ADD_FAILURE() << "blocks overlap";
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    if (bytes[0] != (i & 0xFF) || bytes[pool.BlockSize() - 1] != (i & 0xFF))
      ADD_FAILURE() << "block " << i << " was written by another";
  }
  // Everything freed and taken again (a second log-in): the same blocks,
  // no new chunk.
  for (void* b : blocks) pool.Free(b);
  std::set<void*> again;
  for (size_t i = 0; i < blocks.size(); ++i) again.insert(pool.Allocate());
  EXPECT_EQ(again, std::set<void*>(blocks.begin(), blocks.end()));
  EXPECT_EQ(pool.ChunkBytes(), 2 * CBlockPool::kChunkSize);
  for (void* b : again) pool.Free(b);
  pool.Free(nullptr);
}

TEST(BlockPool, ThreadsAllocateAndFreeSideBySide) {
  CBlockPool pool(64);
  constexpr int kThreads = 4;
  constexpr int kBlocks = 5000;
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &mine = kept[static_cast<size_t>(t)], t] {
      for (int i = 0; i < kBlocks; ++i) {
        void* b = pool.Allocate();
        std::memset(b, t, 64);
        if (i % 3 == 0)
          pool.Free(b);
        else
          mine.push_back(b);
      }
      for (void* b : mine) {
        const auto* bytes = static_cast<const unsigned char*>(b);
        if (bytes[0] != t || bytes[63] != t) ADD_FAILURE() << "a block held by two threads";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<void*> all;
  for (const auto& mine : kept) all.insert(mine.begin(), mine.end());
  size_t held = 0;
  for (const auto& mine : kept) held += mine.size();
  EXPECT_EQ(all.size(), held);
  for (void* b : all) pool.Free(b);
}

struct Pooled : CPooled<Pooled> {
  int value = 7;
};
struct Larger : Pooled {
  char more[200] = {};
};

// In the address sanitiser's builds the objects come from its heap.
TEST(BlockPool, AClassTakesItsObjectsFromItsPoolAndALargerOneFromTheHeap) {
  const size_t before = Pooled::Pool().ChunkBytes();
  auto a = std::make_unique<Pooled>();
  auto b = std::make_unique<Pooled>();
  EXPECT_EQ(a->value, 7);
  EXPECT_NE(a.get(), b.get());
  Pooled* freed = a.get();
  a.reset();
  auto c = std::make_unique<Pooled>();
  if (Pooled::kPooled) {
    EXPECT_EQ(Pooled::Pool().ChunkBytes(), std::max(before, CBlockPool::kChunkSize));
    EXPECT_EQ(c.get(), freed);
  } else {
    EXPECT_EQ(Pooled::Pool().ChunkBytes(), 0u);
  }
  auto larger = std::make_unique<Larger>();
  larger->more[199] = 1;
  EXPECT_EQ(larger->value, 7);
}

}  // namespace
