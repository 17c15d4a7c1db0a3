// barcode-read: reads the bar codes of a grey or 1-bit image (PNG, PGM, PBM
// or TIFF) the way the Barcode Measurement Tool reads a marked rectangle,
// and prints one line per result:
//   <kind> <text> check <read>/<computed> module <width> <unit> gain <gain> <unit> magnification
//   <percent> check2 <read>/<computed> [<fields of the kind>]
// Spaces in the kind's name print as "_"; in the text, bytes outside
// printable ASCII, spaces and backslashes print as \xNN; "-" for no value.
//
// usage: barcode-read [--rect x,y,w,h] [--dpi n] [--unit px|mm|in|pt|cm]
//                     [--repeat n] [--panels] image...
// With --panels each result is also shown in the panel of its kind, as the
// tools palette shows it, and every pane of that panel is printed:
//   == <kind name>: panel <n>
//   <pane id> <text>[ (hidden)]
// With several images each line starts with the image's path and ": ".
// Exit status: 0 when something was read in every image, 1 when an image
// gave nothing, 2 on an error.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Image.h"
#include "ResultText.h"
#include "barcode/BarCodeReader.h"
#include "barcode/BarCodeTextPanels.h"
#include "barcode/BarCodeView.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: barcode-read [--rect x,y,w,h] [--dpi n] [--unit px|mm|in|pt|cm] "
               "[--repeat n] [--panels] image...\n");
  return 2;
}

std::string Number(int32_t value) {
  return value >= 0 ? std::to_string(value) : "-";
}

// Bytes outside printable ASCII, the backslash and the space (which
// separates the fields of a line) as \xNN.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c > ' ' && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out.empty() ? "-" : out;
}

double UnitsPerInch(const std::string& unit) {
  if (unit == "px") return 0;
  if (unit == "in") return 1;
  if (unit == "mm") return 25.4;
  if (unit == "cm") return 2.54;
  if (unit == "pt") return 72;
  return -1;
}

struct Options {
  std::string unit = "px";
  double dpi = 0;
  long repeat = 1;
  bool haveRect = false;
  bool panels = false;
  long rect[4] = {};
};

// Reads one image; answers the exit status for it.
int ReadImage(const std::string& path, const Options& o, bool prefix) {
  GreyImage image;
  std::string error;
  if (!ReadGreyImage(path, image, error)) {
    std::fprintf(stderr, "barcode-read: %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  const double dpi = o.dpi > 0 ? o.dpi : image.dpi > 0 ? image.dpi : 300;
  long rect[4] = {0, 0, image.width, image.height};
  if (o.haveRect) std::memcpy(rect, o.rect, sizeof rect);
  // Compared without adding, so that huge numbers on the command line
  // cannot overflow into a rectangle that seems to fit.
  if (rect[0] < 0 || rect[1] < 0 || rect[2] < 1 || rect[3] < 1 || rect[0] > image.width ||
      rect[1] > image.height || rect[2] > image.width - rect[0] ||
      rect[3] > image.height - rect[1]) {
    std::fprintf(stderr, "barcode-read: %s: the rectangle does not lie inside the %dx%d image\n",
                 path.c_str(), image.width, image.height);
    return 2;
  }

  // The marked rectangle as its own strip, as the renderer hands it over
  // (the whole image is one already).
  const int w = static_cast<int>(rect[2]), h = static_cast<int>(rect[3]);
  std::vector<uint8_t> copy;
  const uint8_t* strip = image.pixels.data();
  if (w != image.width || h != image.height) {
    copy.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(copy.data() + static_cast<size_t>(y) * w,
                  image.pixels.data() + static_cast<size_t>(rect[1] + y) * image.width + rect[0],
                  w);
    strip = copy.data();
  }

  const double perInch = UnitsPerInch(o.unit);
  CBarCodeReader reader;
  reader.SetUnits(o.unit.c_str(), perInch > 0 ? dpi / perInch : 1.0);
  CBarCodeTextMultiPanel multiPanel;
  CBarCodeViews views;
  views.BindAll(&multiPanel);
  if (o.panels && !views.RegisterWith(reader)) {
    std::fprintf(stderr, "barcode-read: out of memory\n");
    return 2;
  }
  for (long k = 0; k < o.repeat; ++k) {
    reader.ReadStrip(strip, w, h, h / 2, dpi);
    reader.PublishResults(false);
  }

  for (const CBarCodeInformation* r : reader.Published()) {
    const char* name = BarCodeKindName(r->kind);
    std::string kindName = name ? name : "?";
    for (char& c : kindName)
      if (c == ' ') c = '_';
    const std::string detail = ResultDetail(*r);
    std::printf(
        "%s%s%s %s check %s/%s module %.4f %s gain %.4f %s magnification %d check2 %s/%s%s%s\n",
        prefix ? path.c_str() : "", prefix ? ": " : "", kindName.c_str(),
        Escaped(ResultText(*r)).c_str(), Number(r->checkRead).c_str(),
        Number(r->checkComputed).c_str(), r->averageModuleWidth, o.unit.c_str(), r->gain,
        o.unit.c_str(), r->magnification, Number(r->checkRead2).c_str(),
        Number(r->checkComputed2).c_str(), detail.empty() ? "" : " ", detail.c_str());
  }
  if (o.panels && reader.Published().GetCount() > 0) {
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
      auto* view = static_cast<CBarCodeView*>(reader.ShowEntry(i, false));
      if (view == nullptr) continue;
      std::printf("== %s: panel %d\n%s", reader.GetEntryName(i), view->PanelIndex(),
                  multiPanel.GetPanel(view->PanelIndex())->Describe().c_str());
    }
  }
  return reader.Published().GetCount() == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rect" && i + 1 < argc) {
      o.haveRect = std::sscanf(argv[++i], "%ld,%ld,%ld,%ld", &o.rect[0], &o.rect[1], &o.rect[2],
                               &o.rect[3]) == 4;
      if (!o.haveRect) return Usage();
    } else if (arg == "--dpi" && i + 1 < argc) {
      o.dpi = std::atof(argv[++i]);
      if (!(o.dpi > 0)) return Usage();
    } else if (arg == "--unit" && i + 1 < argc) {
      o.unit = argv[++i];
      if (UnitsPerInch(o.unit) < 0) return Usage();
    } else if (arg == "--repeat" && i + 1 < argc) {
      o.repeat = std::atol(argv[++i]);
      if (o.repeat < 1) return Usage();
    } else if (arg == "--panels") {
      o.panels = true;
    } else if (!arg.empty() && arg[0] != '-') {
      paths.push_back(arg);
    } else {
      return Usage();
    }
  }
  if (paths.empty()) return Usage();
  int status = 0;
  for (const std::string& path : paths)
    status = std::max(status, ReadImage(path, o, paths.size() > 1));
  return status;
}
