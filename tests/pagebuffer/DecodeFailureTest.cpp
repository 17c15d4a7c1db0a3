// A band whose decoding runs out of memory at any point, on the whole band
// or on some of its columns, fails that view only: the next view of the
// band, from another thread, does not wait for it, and once memory is back
// the band decodes right. Memory runs out in the reader (its read, index
// and decoders) or in any allocation with operator new. The TSan build
// runs this file with the concurrent-render tests (test_render_threads),
// with the reader failing only: its runtime's operator new is linked whole
// and cannot be replaced there.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <string>

#include "PgbTestSupport.h"
#ifndef PREPRESS_KEEP_OPERATOR_NEW
#include "tests/support/FailingNew.h"
#endif

namespace {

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

const Injection kInjections[] = {
    {"in the reader",
     [](CThrowingPage& page, int64_t n) {
       page.calls = 0;
       page.throwAt = n;
     },
     [](CThrowingPage& page, int64_t n) {
       page.throwAt = -1;
       return page.calls.load() > n;
     }},
#ifndef PREPRESS_KEEP_OPERATOR_NEW
    {"in operator new", [](CThrowingPage&, int64_t n) { roamtest::FailNewAfter(n); },
     [](CThrowingPage&, int64_t n) {
       const bool failed = roamtest::NewCalls() > n;
       roamtest::StopFailingNew();
       return failed;
     }},
#endif
};

// Two coded 1-bit bands of 16 rows, 1000 pixels wide.
std::string WritePage(ScratchFolder& folder) {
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
bool HoldsColumns(const BandView& view, const BandView& whole, BandColumns columns) {
  if (!view || view.bandRows != whole.bandRows) return false;
  const int64_t first = columns.Whole() ? 0 : columns.firstByte;
  const int64_t end = columns.Whole() ? whole.bytesInLine : columns.endByte;
  for (int64_t r = 0; r < whole.bandRows; ++r)
    if (std::memcmp(view.At(r * view.bytesInLine + first - view.firstByte),
                    whole.At(r * whole.bytesInLine + first), static_cast<size_t>(end - first)))
      return false;
  return true;
}

}  // namespace

TEST(DecodeFailure, ABandWhoseDecodeRunsOutOfMemoryFailsAloneAndDecodesWhenMemoryIsBack) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const std::string path = WritePage(folder);
  CRIPPageBuffer reference;
  ASSERT_TRUE(reference.Open({.path = path.c_str(), .showErrors = false}));
  const BandView whole = reference.ViewBand(1, 0);
  ASSERT_TRUE(whole);
  const BandColumns kWhole = {}, kSome = {8, 24};
  // Whether memory running out fails the decode at some time (a whole band
  // is decoded with no operator new).
  const struct {
    const char* label;
    BandColumns columns;
    const Injection& injection;
    bool decodeFails;
  } cases[] = {
      {"whole band", kWhole, kInjections[0], true},
      {"columns", kSome, kInjections[0], true},
#ifndef PREPRESS_KEEP_OPERATOR_NEW
      {"whole band", kWhole, kInjections[1], false},
      {"columns", kSome, kInjections[1], true},
#endif
  };
  for (const auto& p : cases) {
    const Injection& injection = p.injection;
    SCOPED_TRACE(std::string(p.label) + ", memory running out " + injection.label);
    int32_t failures = 0;
    // The n-th time fails, for every n until a view gets that far.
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
