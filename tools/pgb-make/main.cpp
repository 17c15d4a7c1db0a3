// pgb-make: writes a PGB page buffer file from raw PBM (1-bit) or PGM (8-bit)
// rasters, one file per channel, as Ghostscript's pbmraw and pgmraw devices
// produce them.
//
//   pgb-make [options] -o out.pgb channel1.pbm [channel2.pbm ...]
//
// Options:
//   --raw                 store bands uncoded (default: method 7 where smaller)
//   --version N           header version (10 and below: 32-bit offsets;
//                         14 and below: legacy colour keys)
//   --big-endian          HighByteFirst true
//   --offsets-first       offsets array before the sizes array
//   --band-height N       rows per band (default 64)
//   --packing-unit N      4, 8, 32 or 64; 0 leaves the key out
//   --style N             interleaving style 1 to 4 (default 1 for one
//                         channel, 4 for more)
//   --family NAME         colorant family (default DeviceCMYK)
//   --names A,B,...       colorant names (default Cyan, Magenta, Yellow, Black
//                         for four channels, else Black)
//   --color-type N        ColorType of legacy headers
//   --legacy-end          end the header with " pgbimage"
//   --resolution X[,Y]    dots per inch (default 2400)
//   --repeat W,H          the rasters are tiles repeated over a page of W x H
//                         pixels; equal bands are stored once
//   --large               allow a page of more than 2^31 pixels
//   --page-number N       the header's page number (default 1)
//   --job-name TEXT       the header's job name (default "Job 12")
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "tools/common/ToolFiles.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr char kUsage[] =
    "usage: pgb-make [options] -o out.pgb channel.pbm|pgm ...\n"
    "  --raw --version N --big-endian --offsets-first --band-height N --packing-unit N\n"
    "  --style N --family NAME --names A,B,... --color-type N --legacy-end\n"
    "  --resolution X[,Y] --repeat W,H --large (a page of more than 2^31 pixels)\n"
    "  --page-number N --job-name TEXT\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

void DefaultColour(const std::string& name, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (name == "Cyan")
    rgb[1] = rgb[2] = 1;
  else if (name == "Magenta")
    rgb[0] = rgb[2] = 1;
  else if (name == "Yellow")
    rgb[0] = rgb[1] = 1;
  else if (name == "Red")
    rgb[0] = 1;
  else if (name == "Green")
    rgb[1] = 1;
  else if (name == "Blue")
    rgb[2] = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  PgbLayout layout;
  bool large = false;
  std::string output;
  std::vector<std::string> inputs;
  std::vector<std::string> names;
  int style = 0;
  int32_t repeatWidth = 0, repeatHeight = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--raw")
      layout.compress = false;
    else if (a == "--big-endian")
      layout.highByteFirst = true;
    else if (a == "--offsets-first")
      layout.offsetsFirst = true;
    else if (a == "--legacy-end")
      layout.legacyEnd = true;
    else if (a == "--large")
      large = true;
    else if (a == "-o" && (v = next()))
      output = v;
    else if (a == "--version" && (v = next()))
      layout.version = std::atoi(v);
    else if (a == "--band-height" && (v = next()))
      layout.bandHeight = std::atoi(v);
    else if (a == "--packing-unit" && (v = next()))
      layout.packingUnit = std::atoi(v);
    else if (a == "--style" && (v = next()))
      style = std::atoi(v);
    else if (a == "--family" && (v = next()))
      layout.family = v;
    else if (a == "--names" && (v = next()))
      names = Split(v);
    else if (a == "--page-number" && (v = next()))
      layout.pageNumber = std::atoi(v);
    else if (a == "--job-name" && (v = next()))
      layout.jobName = v;
    else if (a == "--color-type" && (v = next()))
      layout.colorType = std::atoi(v);
    else if (a == "--resolution" && (v = next())) {
      const std::vector<std::string> r = Split(v);
      if (r.empty()) return Usage();
      layout.xResolution = std::atoi(r[0].c_str());
      layout.yResolution = r.size() > 1 ? std::atoi(r[1].c_str()) : layout.xResolution;
    } else if (a == "--repeat" && (v = next())) {
      const std::vector<std::string> r = Split(v);
      if (r.size() != 2) return Usage();
      repeatWidth = std::atoi(r[0].c_str());
      repeatHeight = std::atoi(r[1].c_str());
      if (repeatWidth <= 0 || repeatHeight <= 0) return Usage();
    } else if (!a.empty() && a[0] == '-')
      return Usage();
    else
      inputs.push_back(a);
  }
  if (output.empty() || inputs.empty()) return Usage();
  if (names.empty()) {
    if (inputs.size() == 4)
      names = {"Cyan", "Magenta", "Yellow", "Black"};
    else
      names.assign(inputs.size(), "Black");
  }
  for (size_t c = 0; c < inputs.size(); ++c) {
    PgbChannel channel;
    int32_t w = 0, h = 0, d = 0;
    std::string error;
    if (!ReadNetpbm(inputs[c], &w, &h, &d, &channel.raster, &error)) {
      std::fprintf(stderr, "pgb-make: %s\n", error.c_str());
      return 1;
    }
    if (c == 0) {
      layout.width = w;
      layout.height = h;
      layout.depth = d;
      if (d == 8 && layout.packingUnit == 32) layout.packingUnit = 4;
    } else if (w != layout.width || h != layout.height || d != layout.depth) {
      std::fprintf(stderr, "pgb-make: %s differs in size or depth\n", inputs[c].c_str());
      return 1;
    }
    if (repeatWidth > 0) {
      channel.tileWidth = w;
      channel.tileHeight = h;
    }
    channel.name = c < names.size() ? names[c] : "Black";
    DefaultColour(channel.name, channel.rgb);
    layout.channels.push_back(std::move(channel));
  }
  if (repeatWidth > 0) {
    layout.width = repeatWidth;
    layout.height = repeatHeight;
  }
  layout.style = style ? style : (inputs.size() == 1 ? 1 : 4);
  if (const std::string tooLarge = tools::PageTooLarge(layout.width, layout.height);
      !large && !tooLarge.empty()) {
    std::fprintf(stderr, "pgb-make: %s: %s (--large allows it)\n", output.c_str(),
                 tooLarge.c_str());
    return 1;
  }
  std::string error;
  if (!WritePgbFile(layout, output, &error)) {
    std::fprintf(stderr, "pgb-make: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
