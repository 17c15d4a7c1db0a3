#pragma once
// The main of the benchmarks whose panes need a QApplication for their whole
// life: it is made, on the offscreen platform, before the benchmarks run and
// goes after them. `withApplication`, when given, runs once it is made (a
// bench whose code hands work to the main thread claims it there).
#include <benchmark/benchmark.h>

#include <QApplication>

namespace bench {

inline int RunOffscreenBenchmarks(int argc, char** argv, void (*withApplication)() = nullptr) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (withApplication) withApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
