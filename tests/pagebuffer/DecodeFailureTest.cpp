// Band decodes that fail: the reader out of memory, data that does not
// decode. The ThreadSanitizer build runs this file with the
// concurrent-render tests (test_render_threads).
#include <future>
#include <vector>

#include "DecodeFailureTestSupport.h"

using namespace decodefailure;

TEST(DecodeFailure, ABandWhoseReaderRunsOutOfMemoryFailsAloneAndDecodesWhenMemoryIsBack) {
  const Injection inTheReader = {"in the reader",
                                 [](CThrowingPage& page, int64_t n) {
                                   page.calls = 0;
                                   page.throwAt = n;
                                 },
                                 [](CThrowingPage& page, int64_t n) {
                                   page.throwAt = -1;
                                   return page.calls.load() > n;
                                 }};
  ExpectEachFailureAloneAndDecodesAfter(inTheReader,
                                        {{"whole band", {}, true}, {"columns", {8, 24}, true}});
}

namespace {

// A page whose reader fails band 1, whole or in columns, with the errors
// `fault` records, and counts the times it is asked to.
class CFailingPage : public CRIPPageBuffer {
 public:
  void (*fault)(CPageBuffer& page) = nullptr;
  std::atomic<int32_t> tries{0};

  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override {
    if (slot == 1) return Fault();
    return CRIPPageBuffer::DecompressBand(destination, bitsPerLine, rows, source, sourceSize,
                                          highFirst, slot);
  }
  std::shared_ptr<const CBandIndex> IndexBand(const uint8_t* source, int64_t sourceSize,
                                              int64_t bitsPerLine, int64_t rows, bool highFirst,
                                              int32_t slot) override {
    if (slot == 1) {
      Fault();
      return nullptr;
    }
    return CRIPPageBuffer::IndexBand(source, sourceSize, bitsPerLine, rows, highFirst, slot);
  }

 private:
  bool Fault() {
    ++tries;
    fault(*this);
    return false;
  }
};

}  // namespace

// A band whose data does not decode is decoded once: the views that wait
// for that decode on other threads and the views after it fail without
// decoding it again, whole or in columns, until the page's bands are
// released. A failure a later try may not meet (a read, a file cut short,
// memory, one that says nothing) is tried again at the next view.
TEST(DecodeFailure, ABandWhoseDataDoesNotDecodeIsDecodedOnce) {
  const struct {
    const char* label;
    void (*fault)(CPageBuffer& page);
    bool kept;
  } cases[] = {
      {"corrupt",
       [](CPageBuffer& p) {
         p.RecordBandError(PageErrorCode::kCorrupt, "Corrupt Image (band 1 does not decode).");
       },
       true},
      {"unsupported", [](CPageBuffer& p) { p.Fail(PageErrorCode::kUnsupported, "Unsupported."); },
       true},
      {"cut short", [](CPageBuffer& p) { p.FailCutWhileRead(); }, false},
      {"a read error, then corrupt",
       [](CPageBuffer& p) {
         p.Fail(PageErrorCode::kRead, "File read error.");
         p.Fail(PageErrorCode::kCorrupt, "Corrupt Image (band).");
       },
       false},
      {"memory", [](CPageBuffer& p) { p.Fail(PageErrorCode::kMemory, "Memory exhaustion error"); },
       false},
      {"without a word", [](CPageBuffer&) {}, false},
  };
  ScratchFolder folder;
  const std::string path = WritePage(folder);
  constexpr int32_t kThreads = 8, kLater = 2;
  for (const auto& c : cases)
    for (const BandColumns columns : {BandColumns{}, BandColumns{8, 24}}) {
      SCOPED_TRACE(std::string(c.label) + (columns.Whole() ? ", whole" : ", columns"));
      CFailingPage page;
      page.fault = c.fault;
      ASSERT_TRUE(page.Open({.path = path.c_str(), .showErrors = false}));
      std::vector<std::future<bool>> views;
      for (int32_t t = 0; t < kThreads; ++t)
        views.push_back(std::async(
            std::launch::async, [&] { return static_cast<bool>(page.ViewBand(1, 0, columns)); }));
      for (std::future<bool>& v : views) EXPECT_FALSE(v.get());
      for (int32_t t = 0; t < kLater; ++t) EXPECT_FALSE(page.ViewBand(1, 0, columns));
      EXPECT_EQ(page.tries.load(), c.kept ? 1 : kThreads + kLater);
      EXPECT_TRUE(page.ViewBand(0, 0, columns));
      const int32_t before = page.tries.load();
      page.ReleaseCachedBands();
      EXPECT_FALSE(page.ViewBand(1, 0, columns));
      EXPECT_EQ(page.tries.load() - before, 1);
    }
}
