// The fax decoder against libtiff on pages from Ghostscript's fax devices,
// side by side in the same run:
// - DecodeA4Plate: every row of an A4 page at 2,400 dpi (19,833 x 28,067, a
//   screened tint over half of it, text and rules) in one strip, group 4 and
//   two-dimensional group 3, decoded by our decoder and by libtiff's
//   TIFFReadScanline into one row. Counter vs_libtiff: our time over
//   libtiff's (above 1 is slower).
// - BandAboveNearTheFootOfB1: a B1 plate at 2,400 dpi (66,800 x 94,500, 151
//   MB of group 4) in one strip, read as the Viewer reads it: the foot band,
//   then the band two above it, which is above the decoder's place. With our
//   decoder it starts at the place kept at that band's first row; with
//   libtiff (the page's reference path) the strip starts again from its top.
//   Counters: ours_ms and libtiff_ms (one such band), vs_libtiff, and the
//   bytes the places kept on the way take (place_kb).
// The pages are made once per process in /tmp (the B1 plate takes
// Ghostscript a minute or two).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagebuffer/tiff/FaxDecoder.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = "/tmp/bench-fax-" + std::to_string(getpid());
    std::filesystem::create_directories(f);
    std::atexit([] { std::filesystem::remove_all("/tmp/bench-fax-" + std::to_string(getpid())); });
    return f;
  }();
  return folder;
}

// Renders `postscript` with Ghostscript's `device` at 2,400 dpi; the file's
// path, or empty.
std::string Render(const std::string& name, const char* postscript, const char* device) {
  const std::string ps = Folder() + "/" + name + ".ps", tif = Folder() + "/" + name + ".tif";
  if (std::filesystem::exists(tif)) return tif;
  std::ofstream(ps) << postscript;
  const std::string command = std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -r2400 -sDEVICE=") +
                              device + " -sOutputFile=" + tif + " " + ps + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? tif : std::string();
}

const char kA4[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "150 45 {dup mul exch dup mul add 1 exch sub} setscreen\n"
    "0.6 setgray 0 0 300 842 rectfill 0.1 setgray 300 400 295 100 rectfill\n"
    "0 setgray 320 10 275 30 rectfill /Times-Roman findfont 9 scalefont setfont\n"
    "320 300 moveto (The quick brown fox jumps over the lazy dog 0123456789) show\n"
    "0.2 setlinewidth 300 100 moveto 595 180 lineto stroke showpage\n";

const char kB1[] =
    "%!PS\n<< /PageSize [2004 2835] >> setpagedevice\n"
    "150 45 {dup mul exch dup mul add 1 exch sub} setscreen\n"
    "0.6 setgray 0 0 1400 2835 rectfill 0.2 setgray 1400 1000 604 400 rectfill\n"
    "0 setgray 1450 40 400 60 rectfill /Helvetica findfont 60 scalefont setfont\n"
    "0 1 20 { 120 mul 200 add 1450 exch moveto (Plate B1 one strip) show } for showpage\n";

void DecodeA4Plate(benchmark::State& state) {
  const bool group4 = state.range(0) == 4;
  const std::string path =
      Render(group4 ? "a4-g4" : "a4-g32d", kA4, group4 ? "tiffg4" : "tiffg32d");
  TIFF* t = path.empty() ? nullptr : TIFFOpen(path.c_str(), "r");
  if (!t) {
    state.SkipWithError("Ghostscript's fax page is missing");
    return;
  }
  uint32_t width = 0, height = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFRawStripSize64(t, 0)));
  TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
  const CFaxDecoder decoder({.coding = group4 ? FaxCoding::kGroup4 : FaxCoding::kGroup3TwoD,
                             .width = static_cast<int32_t>(width)});
  std::vector<uint8_t> row(static_cast<size_t>(decoder.RowBytes()));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    SFaxState s;
    decoder.Start(s, strip.data(), static_cast<int64_t>(strip.size()));
    for (uint32_t y = 0; y < height; ++y)
      if (!decoder.DecodeRow(s, row.data())) state.SkipWithError("our decoder failed");
    ours += SecondsSince(start);
    start = std::chrono::steady_clock::now();
    TIFF* u = TIFFOpen(path.c_str(), "r");
    for (uint32_t y = 0; y < height; ++y)
      if (TIFFReadScanline(u, row.data(), y, 0) != 1) state.SkipWithError("libtiff failed");
    TIFFClose(u);
    theirs += SecondsSince(start);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * decoder.RowBytes() * height);
  state.counters["vs_libtiff"] = ours / theirs;
}

// The time to read band `above` after the foot band, on a page whose foot
// band was read just before.
double BandAboveTheFoot(CTIFFPageBuffer& page, int32_t above) {
  const int32_t foot = page.GetBandsPerChannel() - 1;
  if (!page.ViewBand(foot, 0)) return -1;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = static_cast<bool>(page.ViewBand(above, 0));
  return ok ? SecondsSince(start) : -1;
}

void BandAboveNearTheFootOfB1(benchmark::State& state) {
  const std::string path = Render("b1-g4", kB1, "tiffg4");
  if (path.empty()) {
    state.SkipWithError("Ghostscript's fax page is missing");
    return;
  }
  CTIFFPageBuffer ours, theirs;
  theirs.libtiffFaxStrips = true;
  for (CTIFFPageBuffer* page : {&ours, &theirs}) {
    if (page->TryOpen({.path = path.c_str(), .source = PageSource::kPosixPath}) ||
        !page->stripParts) {
      state.SkipWithError("the plate does not open in bands");
      return;
    }
    page->SetBandBudget(1);
  }
  const int32_t above = ours.GetBandsPerChannel() - 3;
  double oursTime = 0, theirTime = 0;
  for (auto _ : state) {
    const double a = BandAboveTheFoot(ours, above), b = BandAboveTheFoot(theirs, above);
    if (a < 0 || b < 0) state.SkipWithError("a band failed");
    oursTime += a;
    theirTime += b;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * oursTime / n;
  state.counters["libtiff_ms"] = 1000 * theirTime / n;
  state.counters["vs_libtiff"] = oursTime / theirTime;
  state.counters["bands"] = ours.GetBandsPerChannel();
  state.counters["band_rows"] = ours.bandHeight;
  state.counters["place_kb"] = static_cast<double>(ours.GetFaxPlaceBytes()) / 1024;
}

}  // namespace

BENCHMARK(DecodeA4Plate)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BandAboveNearTheFootOfB1)->Unit(benchmark::kMillisecond)->Iterations(3);
