// Filling the log viewer from an activity log of 100,000 entries: the text
// built in one pass for the first filter item, and that text handed to the
// read-only text view, each against its peer run side by side: the entries'
// text forms appended in a plain loop, and the view given a text made
// beforehand. The ratios are what to watch.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>
#include <vector>

#include "bench/kit/OffscreenMain.h"
#include "foundation/Sites.h"
#include "ui/kit/Controls.h"
#include "ui/logic/LogViewText.h"

namespace {

constexpr int kEntries = 100000;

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

void BM_LogViewerText(benchmark::State& state) {
  for (auto _ : state) {
    viewer::CLogViewText view;
    view.Show(&Log());
    benchmark::DoNotOptimize(view.Text().data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PeerAppendTextForms(benchmark::State& state) {
  std::vector<char> line(4096);
  for (auto _ : state) {
    std::string text;
    for (int32_t i = 0; i < Log().GetCount(); ++i) {
      text.append(line.data(), FormatLogEvent(*Log().GetEntry(i), line.data(), line.size()));
      text += '\n';
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_LogViewerFillsTheView(benchmark::State& state) {
  kit::TextView view(nullptr, 3);
  for (auto _ : state) {
    viewer::CLogViewText text;
    text.Show(&Log());
    view.SetText(text.Text());
    benchmark::DoNotOptimize(view.document());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PeerViewTakesAReadyText(benchmark::State& state) {
  viewer::CLogViewText text;
  text.Show(&Log());
  const QString ready = QString::fromStdString(text.Text());
  kit::TextView view(nullptr, 3);
  for (auto _ : state) {
    view.setPlainText(ready);
    benchmark::DoNotOptimize(view.document());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_LogViewerText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAppendTextForms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogViewerFillsTheView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerViewTakesAReadyText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunOffscreenBenchmarks(argc, argv);
}
