#pragma once
// A band whose decoding runs out of memory at any point, on the whole band
// or on some of its columns, fails that view only: the next view of the
// band, from another thread, does not wait for it, and once memory is back
// the band decodes right. Shared by the tests where memory runs out in the
// reader (its read, index and decoders) and those where it runs out in any
// allocation with operator new, which run in a binary of their own.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <initializer_list>
#include <new>
#include <string>

#include "PgbTestSupport.h"

namespace decodefailure {

// A page whose reader runs out of memory at its throwAt-th call.
class CThrowingPage : public CRIPPageBuffer {
 public:
  std::atomic<int64_t> throwAt{-1};
  std::atomic<int64_t> calls{0};

  bool ReadBand(int32_t slot, void* destination, int64_t size) override {
    Step();
    return CRIPPageBuffer::ReadBand(slot, destination, size);
  }
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override {
    Step();
    return CRIPPageBuffer::DecompressBand(destination, bitsPerLine, rows, source, sourceSize,
                                          highFirst, slot);
  }
  std::shared_ptr<const CBandIndex> IndexBand(const uint8_t* source, int64_t sourceSize,
                                              int64_t bitsPerLine, int64_t rows, bool highFirst,
                                              int32_t slot) override {
    Step();
    return CRIPPageBuffer::IndexBand(source, sourceSize, bitsPerLine, rows, highFirst, slot);
  }
  bool DecompressBandColumns(uint8_t* destination, const CBandIndex& index, BandColumns columns,
                             const uint8_t* source, int64_t sourceSize, bool highFirst,
                             int32_t slot) override {
    Step();
    return CRIPPageBuffer::DecompressBandColumns(destination, index, columns, source, sourceSize,
                                                 highFirst, slot);
  }

 private:
  void Step() {
    if (calls.fetch_add(1) == throwAt.load()) throw std::bad_alloc();
  }
};

// Where memory runs out, the n-th time only, and whether it ran out.
struct Injection {
  const char* label;
  void (*start)(CThrowingPage& page, int64_t n);
  bool (*stop)(CThrowingPage& page, int64_t n);
};

// The part of the band viewed, and whether memory running out fails its
// decode at some time (a whole band is decoded with no operator new).
struct DecodeCase {
  const char* label;
  BandColumns columns;
  bool decodeFails;
};

// Two coded 1-bit bands of 16 rows, 1000 pixels wide.
inline std::string WritePage(ScratchFolder& folder) {
  std::string error;
  const std::string path = folder.Write("k.pgb", BuildPgbFile(TestLayout({.depth = 1,
                                                                          .width = 1000,
                                                                          .height = 32,
                                                                          .bandHeight = 16,
                                                                          .packingUnit = 32,
                                                                          .style = 1,
                                                                          .channels = 1,
                                                                          .compress = true,
                                                                          .seed = 5,
                                                                          .seedStep = 13}),
                                                              &error));
  EXPECT_TRUE(error.empty()) << error;
  return path;
}

// Whether `view` holds bytes first..end - 1 of each row of `whole`.
inline bool HoldsColumns(const BandView& view, const BandView& whole, BandColumns columns) {
  if (!view || view.bandRows != whole.bandRows) return false;
  const int64_t first = columns.Whole() ? 0 : columns.firstByte;
  const int64_t end = columns.Whole() ? whole.bytesInLine : columns.endByte;
  for (int64_t r = 0; r < whole.bandRows; ++r)
    if (std::memcmp(view.At(r * view.bytesInLine + first - view.firstByte),
                    whole.At(r * whole.bytesInLine + first), static_cast<size_t>(end - first)))
      return false;
  return true;
}

// Runs out of memory where `injection` says, the n-th time, for every n
// until a view gets that far, and checks each case's views after it.
inline void ExpectEachFailureAloneAndDecodesAfter(const Injection& injection,
                                                  std::initializer_list<DecodeCase> cases) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const std::string path = WritePage(folder);
  CRIPPageBuffer reference;
  ASSERT_TRUE(reference.Open({.path = path.c_str(), .showErrors = false}));
  const BandView whole = reference.ViewBand(1, 0);
  ASSERT_TRUE(whole);
  for (const DecodeCase& p : cases) {
    SCOPED_TRACE(std::string(p.label) + ", memory running out " + injection.label);
    int32_t failures = 0;
    for (int64_t n = 0;; ++n) {
      SCOPED_TRACE("time " + std::to_string(n));
      CThrowingPage page;
      ASSERT_TRUE(page.Open({.path = path.c_str(), .showErrors = false}));
      page.ClearErrors();
      bool viewed = false, threw = false;
      injection.start(page, n);
      try {
        viewed = static_cast<bool>(page.ViewBand(1, 0, p.columns));
      } catch (const std::bad_alloc&) {
        // The cache's bookkeeping that cannot grow, outside the decode:
        // the callers above end their request on it.
        threw = true;
      }
      if (!injection.stop(page, n)) {
        EXPECT_TRUE(viewed);
        break;
      }
      // A failed decode says why (the cache's setup fails without a word).
      if (!viewed && !threw && page.FirstError()) {
        ++failures;
        EXPECT_EQ(page.FirstError().code, PageErrorCode::kMemory);
        EXPECT_EQ(page.FirstError().message, "Memory exhaustion error");
      }
      auto again = std::async(std::launch::async, [&] {
        return HoldsColumns(page.ViewBand(1, 0, p.columns), whole, p.columns);
      });
      if (again.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the band's next view waits for a decode that ended";
        std::abort();
      }
      EXPECT_TRUE(again.get());
      EXPECT_TRUE(HoldsColumns(page.ViewBand(1, 0, p.columns), whole, p.columns));
    }
    EXPECT_EQ(failures > 0, p.decodeFails);
  }
  EXPECT_TRUE(boxes.warnings.empty());
}

}  // namespace decodefailure
