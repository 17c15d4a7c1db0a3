// The formatter writes every line of a page header and of the RIP's control
// files; the translation table is consulted for every message shown.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/Text.h"
#include "foundation/Translate.h"

static void BM_FormatHeaderLine(benchmark::State& state) {
  char line[512];
  for (auto _ : state) {
    size_t n = FormatText(line, "/PGBColorant%d %p def %% %f x %f at %x\n", 3,
                          "Pantone 185 (spot) \\ C", 2540.0, 0.125, 0xC0FFEEu);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatHeaderLine);

static void BM_TranslateText(benchmark::State& state) {
  std::string table;
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    // Messages differ mostly in their last characters, which pick the bucket.
    keys.push_back("Message of the program, number " + std::to_string(i));
    table += keys.back() + "\tTranslated " + std::to_string(i) + "\n";
  }
  LoadTranslationsFromText(table);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TranslateText(keys[i++ % keys.size()].c_str()));
  }
  ClearTranslations();
}
BENCHMARK(BM_TranslateText);

static void BM_MatchWildcard(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        MatchWildcard("Job_000123_page_0042.cyn.pgb", "job_*_page_00??.*.PGB", 0));
  }
}
BENCHMARK(BM_MatchWildcard);
