// Times the XML import of a colour list into a library kept in a settings
// file on disk (synced saves, as the Viewer saves): 500, 2,000 and 10,000
// colours. Saved once per import the time grows with the number of colours;
// saved after each colour it grew with its square (10,000 colours took
// minutes).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "colour/ColorLibrary.h"
#include "foundation/DataBase.h"
#include "platform/files/ScratchVolume.h"

namespace {

void ImportColours(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  platform::ScratchVolume vol("BenchColours");
  {
    std::ofstream file(vol.Posix("colours.xml"));
    // About 95 bytes a colour: 10,000 make 0.9 MB, under the reader's 1 MiB.
    file << "<?xml version='1.0' encoding='UTF-8'?>\n<Root>\n";
    for (int i = 0; i < count; ++i)
      file << "<Color Name=\"PANTONE " << i << " C\" Alias=\"P" << i
           << "C\"><Value Red=\"0.5\" Green=\"" << (i % 256) / 255.0
           << "\" Blue=\"0.25\"/></Color>\n";
    file << "</Root>\n";
  }
  const std::string path = vol.Hfs("colours.xml");
  CDataBase store("BenchColours:Data:");
  for (auto _ : state) {
    state.PauseTiming();
    store.DeleteUserFolderFile("VTColor.data");
    ColorLibrary library;
    library.Load(&store);
    state.ResumeTiming();
    if (!library.ImportXML(path.c_str())) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ImportColours)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
