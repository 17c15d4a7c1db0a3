#include <gtest/gtest.h>

#include <vector>

#include "foundation/TVDArray.h"

namespace {

// Records the size of every block the containers ask for and can refuse them.
struct AllocationWatch {
  static inline std::vector<size_t> sizes;
  static inline bool fail = false;
  static void* Allocate(size_t bytes) {
    sizes.push_back(bytes);
    return fail ? nullptr : std::malloc(bytes);
  }
  AllocationWatch() {
    sizes.clear();
    fail = false;
    tvd::gAllocate = &Allocate;
  }
  ~AllocationWatch() { tvd::gAllocate = nullptr; }
};

std::vector<int> Contents(const CTVDArray<int>& a) {
  return {a.begin(), a.end()};
}

TEST(TVDArray, BlocksGrowAndShrinkInStepsOfFifty) {
  AllocationWatch watch;
  CTVDArray<int> a;
  ASSERT_TRUE(a.Add(0));
  EXPECT_EQ(watch.sizes, std::vector<size_t>{50 * sizeof(int)});
  for (int i = 1; i < 50; ++i) ASSERT_TRUE(a.Add(i));
  EXPECT_EQ(watch.sizes.size(), 1u);  // the 50th did not reallocate
  ASSERT_TRUE(a.Add(50));
  EXPECT_EQ(watch.sizes.back(), 100 * sizeof(int));
  EXPECT_EQ(a.GetCount(), 51);
  for (int i = 0; i < 51; ++i) EXPECT_EQ(a[i], i);

  // 51 -> 50 moves the rest into a block of exactly 50.
  ASSERT_TRUE(a.RemoveAt(10));
  EXPECT_EQ(watch.sizes.back(), 50 * sizeof(int));
  EXPECT_EQ(a.GetCount(), 50);
  EXPECT_EQ(a[9], 9);
  EXPECT_EQ(a[10], 11);
  EXPECT_EQ(a[49], 50);

  // Down to one element and then none; the next Add takes a fresh block.
  while (a.GetCount() > 1) ASSERT_TRUE(a.RemoveAt(0));
  EXPECT_EQ(a[0], 50);
  ASSERT_TRUE(a.RemoveAt(0));
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.begin(), nullptr);
  watch.sizes.clear();
  ASSERT_TRUE(a.Add(7));
  EXPECT_EQ(watch.sizes, std::vector<size_t>{50 * sizeof(int)});
}

TEST(TVDArray, IndicesAreChecked) {
  CTVDArray<int> a;
  EXPECT_FALSE(a.Insert(1, 1));
  EXPECT_FALSE(a.Insert(1, -1));
  ASSERT_TRUE(a.Insert(1, 0));
  ASSERT_TRUE(a.Insert(3, 1));  // at the count: appends
  ASSERT_TRUE(a.Insert(2, 1));
  ASSERT_TRUE(a.Insert(0, 0));
  EXPECT_FALSE(a.Insert(9, 5));
  EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(a.RemoveAt(4));
  EXPECT_FALSE(a.RemoveAt(-1));
  int out = 42;
  EXPECT_FALSE(a.Get(-1, out));
  EXPECT_FALSE(a.Get(4, out));
  EXPECT_EQ(out, 42);
  EXPECT_TRUE(a.Get(3, out));
  EXPECT_EQ(out, 3);
  EXPECT_EQ(a.Find(2), 2);
  EXPECT_EQ(a.Find(9), -1);
}

TEST(TVDArray, FailedAllocationChangesNothing) {
  AllocationWatch watch;
  CTVDArray<int> a;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(a.Add(i));
  watch.fail = true;
  EXPECT_FALSE(a.Add(50));
  EXPECT_FALSE(a.Insert(50, 0));
  EXPECT_FALSE(a.SetSize(10));
  EXPECT_EQ(a.GetCount(), 50);
  ASSERT_TRUE(a.RemoveAt(0));  // 50 -> 49 needs no block
  watch.fail = false;
  ASSERT_TRUE(a.Add(50));
  ASSERT_TRUE(a.Add(51));
  watch.fail = true;
  EXPECT_FALSE(a.RemoveAt(0));  // 51 -> 50 needs a new block
  EXPECT_EQ(a.GetCount(), 51);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[50], 51);
}

TEST(TVDArray, SetSizeRoundsTheBlockUpPastTheSize) {
  AllocationWatch watch;
  CTVDArray<char> bytes;
  ASSERT_TRUE(bytes.SetSize(50));
  EXPECT_EQ(watch.sizes.back(), 100u);
  EXPECT_EQ(bytes.GetCount(), 50);
  ASSERT_TRUE(bytes.SetSize(49));
  EXPECT_EQ(watch.sizes.back(), 50u);
  EXPECT_EQ(bytes.GetCount(), 49);
  EXPECT_FALSE(bytes.SetSize(-1));
  EXPECT_FALSE(bytes.SetSize(INT32_MAX));
  EXPECT_EQ(bytes.GetCount(), 49);
}

struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  virtual ~Counted() { --alive; }
};
struct Derived : Counted {
  static inline int destroyed = 0;
  ~Derived() override { ++destroyed; }
};

TEST(TVDList, OwnsItsElements) {
  Counted::alive = 0;
  Derived::destroyed = 0;
  {
    CTVDList<Counted*> list;
    auto* kept = new Counted;
    ASSERT_TRUE(list.Add(kept));
    ASSERT_TRUE(list.Add(nullptr));
    ASSERT_TRUE(list.Add(new Derived));
    EXPECT_EQ(Counted::alive, 2);

    // Delete removes and deletes; an element not in the list is left alone.
    Counted outsider;
    list.Delete(&outsider);
    list.Delete(kept);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Counted::alive, 2);  // the outsider and the Derived

    // RemoveAt hands the element back without deleting it.
    auto* loose = new Counted;
    ASSERT_TRUE(list.Add(loose));
    ASSERT_TRUE(list.RemoveAt(2));
    delete loose;

    list.Clear();  // null slots are skipped, the Derived goes through its own destructor
    EXPECT_EQ(Derived::destroyed, 1);
    EXPECT_EQ(list.GetCount(), 0);
    list.Clear();
    ASSERT_TRUE(list.Add(new Counted));
  }
  EXPECT_EQ(Counted::alive, 0);  // destruction deleted the last one
}

TEST(TVDList, ClearThroughTheArrayStillDeletes) {
  Counted::alive = 0;
  auto* list = new CTVDList<Counted*>;
  ASSERT_TRUE(list->Add(new Counted));
  CTVDArray<Counted*>* array = list;
  array->Clear();
  EXPECT_EQ(Counted::alive, 0);
  ASSERT_TRUE(list->Add(new Counted));
  delete array;
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
