// barcode-strip: draws the module row of `zint --dump` as a PGM strip the
// way the tests draw it: edges inside pixels as coverage, bars grown or
// thinned, optionally turned by a small angle and blurred.
//
// usage: barcode-strip [--ppm n] [--offset px] [--gain modules] [--quiet modules]
//                      [--rows n] [--rotate degrees] [--blur sigma] "<dump>" out.pgm

#include <cstdio>
#include <cstdlib>
#include <string>

#include "StripRenderer.h"

int main(int argc, char** argv) {
  StripOptions o;
  o.rows = 40;
  o.quietModules = 12;
  std::string dump, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--ppm" && value) {
      o.pixelsPerModule = std::atof(argv[++i]);
    } else if (arg == "--offset" && value) {
      o.offset = std::atof(argv[++i]);
    } else if (arg == "--gain" && value) {
      o.barGain = std::atof(argv[++i]);
    } else if (arg == "--quiet" && value) {
      o.quietModules = std::atoi(argv[++i]);
    } else if (arg == "--rows" && value) {
      o.rows = std::atoi(argv[++i]);
    } else if (arg == "--rotate" && value) {
      o.rotationDegrees = std::atof(argv[++i]);
    } else if (arg == "--blur" && value) {
      o.blurSigma = std::atof(argv[++i]);
    } else if (dump.empty()) {
      dump = arg;
    } else {
      out = arg;
    }
  }
  if (dump.empty() || out.empty() || !(o.pixelsPerModule > 0) || o.rows < 1 || o.rows > 10000 ||
      o.quietModules < 0 || o.quietModules > 1000) {
    std::fprintf(stderr,
                 "usage: barcode-strip [--ppm n] [--offset px] [--gain modules] [--quiet modules] "
                 "[--rows n] [--rotate degrees] [--blur sigma] \"<dump>\" out.pgm\n");
    return 2;
  }
  const Strip strip = RenderStrip(ModulesFromDump(dump), o);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) {
    std::perror(out.c_str());
    return 2;
  }
  std::fprintf(f, "P5\n%d %d\n255\n", strip.width, strip.height);
  const bool written =
      std::fwrite(strip.pixels.data(), 1, strip.pixels.size(), f) == strip.pixels.size();
  return std::fclose(f) == 0 && written ? 0 : 2;
}
