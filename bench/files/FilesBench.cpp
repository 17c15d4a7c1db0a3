// Throughput of the file layer on a page-sized file: a stream read in large
// buffers (as page buffer readers do), a block copy and a cross-volume move.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Each benchmark writes a 256 MiB file to its own scratch volume through the POSIX path, then
// times the file layer on the same file under its volume:name path. Creating the file is not
// timed. Nothing empties the system's file cache in between, so the figures may reflect memory
// more than the disk.
constexpr int64_t kFileBytes = int64_t{256} << 20;

void MakeFile(const std::string& posix) {
  std::ofstream out(posix, std::ios::binary);
  // Whole 1 MiB blocks are written, 256 of them; a kFileBytes that is not a multiple of the block
  // would give a longer file than the throughput counts.
  std::vector<char> block(1 << 20, 'p');
  for (int64_t done = 0; done < kFileBytes; done += static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void BM_StreamRead(benchmark::State& state) {
  platform::ScratchVolume vol("BenchVol");
  MakeFile(vol.Posix("page"));
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A new stream for each pass starts reading at the beginning of the file again.
    CFileStream s;
    s.Open("BenchVol:page", CFileStream::kRead);
    int64_t total = 0;
    for (;;) {
      const int32_t got = s.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (got <= 0) break;
      total += got;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_StreamRead)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_CopyFile(benchmark::State& state) {
  platform::ScratchVolume vol("BenchVol");
  MakeFile(vol.Posix("page"));
  for (auto _ : state)
    benchmark::DoNotOptimize(CopyFile("BenchVol:page", "BenchVol:Copy:page", nullptr));
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

void BM_MoveAcrossVolumes(benchmark::State& state) {
  platform::ScratchVolume a("BenchA"), b("BenchB");
  MakeFile(a.Posix("page"));
  // The file changes sides on every pass, so the direction must flip too; otherwise the second
  // pass would look for a source that has already moved.
  bool forth = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(forth ? MoveFile("BenchA:page", "BenchB:page", nullptr)
                                   : MoveFile("BenchB:page", "BenchA:page", nullptr));
    forth = !forth;
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_MoveAcrossVolumes)->Unit(benchmark::kMillisecond);

}  // namespace
