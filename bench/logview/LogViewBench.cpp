// Refilling the log viewer's list from an activity log of 100,000 entries,
// sorted by operator name, against its peer run side by side: a bare
// std::stable_sort of the same entries by the same comparison. The ratio of
// the two is what to watch; the refill also filters, clears and appends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Sites.h"
#include "foundation/Text.h"

namespace {

constexpr int kEntries = 100000;

class CountingView : public CLogViewBase {
 public:
  void AddEventRow(const SLogEvent&) override { ++rows; }
  void ClearEventRows() override { rows = 0; }
  int64_t rows = 0;
};

CLogEventList& Log() {
  static CLogEventList log = [] {
    CLogEventList made;
    uint32_t seed = 12345;
    for (int i = 0; i < kEntries; ++i) {
      seed = seed * 1664525u + 1013904223u;
      made.SetOperator(("operator " + std::to_string(seed % 500)).c_str());
      made.AddEvent(1 << (seed % 12), ("site " + std::to_string(seed % 37)).c_str(), "details");
    }
    return made;
  }();
  return log;
}

void BM_RefillSortedByOperator(benchmark::State& state) {
  CountingView view;
  view.SetLog(&Log());
  for (auto _ : state) {
    view.SetSortKey(kLogSortOperator);
    benchmark::DoNotOptimize(view.rows);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PeerStableSortByOperator(benchmark::State& state) {
  std::vector<const SLogEvent*> entries;
  for (int i = 0; i < Log().GetCount(); ++i) entries.push_back(Log().GetEntry(i));
  for (auto _ : state) {
    std::vector<const SLogEvent*> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SLogEvent* a, const SLogEvent* b) {
      return CompareText(a->operatorName, b->operatorName, false) < 0;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_RefillSortedByOperator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerStableSortByOperator)->Unit(benchmark::kMillisecond);

}  // namespace
