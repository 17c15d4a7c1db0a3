// barcode-read: reads the bar codes of a grey or 1-bit image (PNG, PGM, PBM
// or TIFF) the way the Barcode Measurement Tool reads a marked rectangle,
// and prints one line per result; see kHelp for the line and the exit
// statuses.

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

constexpr char kUsage[] =
    "usage: barcode-read [--rect x,y,w,h] [--dpi n] [--unit px|mm|in|pt|cm] [--repeat n] "
    "[--panels] image...\n"
    "       barcode-read -h | --help\n";

// Describes the line that ReadImage prints and the ranking in Worse, so a change to either has to
// be made here too.
constexpr char kHelp[] =
    "Reads the bar codes of grey or 1-bit images (PNG, PGM, PBM, TIFF) as the\n"
    "Barcode Measurement Tool reads a marked rectangle (the whole image, or\n"
    "--rect x,y,w,h), at --dpi n (else the image's resolution, else 300).\n"
    "\n"
    "One line per result:\n"
    "  <kind> <text> check <read>/<computed> module <width> <unit> gain <gain> <unit>\n"
    "  magnification <percent> check2 <read>/<computed> [<fields>] [check-failed]\n"
    "  kind          the symbology's name, spaces as \"_\"\n"
    "  text          the data as the symbol holds them, then:\n"
    "                EAN, UPC, ISBN, JAN, ITF-14 and ITF-16: the digits with\n"
    "                  the check digit as read;\n"
    "                Interleaved and Standard 2 of 5, MSI, Code 3 of 9: a check\n"
    "                  character recognised as one is left out (see check);\n"
    "                Codabar: with its start and stop characters;\n"
    "                PZN: \"PZN-\" and the digits; Code 32: \"A\" and the digits;\n"
    "                Code 128: FNC1 left out (\"values\" counts it);\n"
    "                Code 3 of 9 Full ASCII: the pairs read as characters, the\n"
    "                  control characters (\"$A\" to \"$Z\", \"%A\" to \"%E\", \"%U\",\n"
    "                  \"%T\", \"%X\" to \"%Z\") as \"*\", as the symbology\n"
    "                  reads them;\n"
    "                GS1 (a Code 128 or DataMatrix symbol whose data start\n"
    "                  with FNC1) and HIBC: \"(<field>)<value>\" per field;\n"
    "                Laetus Pharmacode: the value, first bar most significant.\n"
    "                A byte outside printable ASCII, a space or a backslash in\n"
    "                the text is written \\xNN (two hexadecimal digits);\n"
    "                \"-\" stands for an empty text\n"
    "  check         the check character as read and as computed from the data\n"
    "                (character values of the symbology; \"-\" for none)\n"
    "  module        the average module width, in --unit (default px)\n"
    "  gain          the bar width gain, in --unit\n"
    "  magnification the module as a percentage of 0.013 inch\n"
    "  check2        the second check character of MSI, read and computed\n"
    "  fields        of some kinds: Code 128 \"values <n>\", Codabar\n"
    "                \"start <c> stop <c>\", Laetus Pharmacode \"reversed <value>\"\n"
    "                (the value read from the other end: the symbol's\n"
    "                orientation decides which of the two is printed)\n"
    "  check-failed  a check character read differs from the one computed:\n"
    "                the data are not to be trusted\n"
    "With several images each line starts with the image's path and \": \".\n"
    "With --panels each result is also shown in the panel of its kind and every\n"
    "pane is printed (\"== <kind>: panel <n>\", then \"<pane id> <text>\" with\n"
    "\" (hidden)\" for a hidden pane). --repeat n reads each image n times.\n"
    "\n"
    "Exit status: 0 something was read in every image; 1 an image gave nothing;\n"
    "2 an error (unreadable image, bad option or rectangle); 3 a result's check\n"
    "failed. 2 comes before 3, and 3 before 1.\n";

// Exit statuses.
constexpr int kRead = 0;
constexpr int kNothing = 1;
constexpr int kError = 2;
constexpr int kCheckFailed = 3;

// Returns the error status so that main can leave with `return Usage()`.
int Usage() {
  std::fputs(kUsage, stderr);
  return kError;
}

// The status of several images: an error first, then a failed check, then
// an image without a reading.
int Worse(int a, int b) {
  // The numbers themselves are not in order of severity: an error is 2 but outranks a failed
  // check, which is 3. Worse(3, 2) therefore gives 2.
  auto rank = [](int status) {
    return status == kError ? 3 : status == kCheckFailed ? 2 : status == kNothing ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

// Negative values mean that there is no such character.
std::string Number(int32_t value) {
  return value >= 0 ? std::to_string(value) : "-";
}

// Bytes outside printable ASCII, the backslash and the space (which
// separates the fields of a line) as \xNN.
std::string Escaped(const std::string& text) {
  std::string out;
  // Read as unsigned char: a signed byte from 0x80 up would be negative and would print as more
  // than two digits.
  for (unsigned char c : text) {
    if (c > ' ' && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      // Backslash, x, two digits and the closing NUL fill the five bytes; a space becomes \x20.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  // An empty field would shift the ones after it for anybody splitting the line at spaces.
  return out.empty() ? "-" : out;
}

// Has two special answers: 0 for pixels, which have no fixed size in inches, and -1 for an unknown
// name, which main refuses. ReadImage therefore only ever sees 0 or a positive number.
double UnitsPerInch(const std::string& unit) {
  if (unit == "px") return 0;
  if (unit == "in") return 1;
  if (unit == "mm") return 25.4;
  if (unit == "cm") return 2.54;
  if (unit == "pt") return 72;
  return -1;
}

// The defaults are what a run without options uses. A dpi of 0 means not given, and `rect` holds
// x, y, width and height but counts only with haveRect.
struct Options {
  std::string unit = "px";
  double dpi = 0;
  long repeat = 1;
  bool haveRect = false;
  bool panels = false;
  long rect[4] = {};
};

// Reads one image into `image` (whose memory serves the images of a run one
// after the other); answers the exit status for it.
int ReadImage(const std::string& path, const Options& o, bool prefix, GreyImage& image) {
  std::string error;
  if (!ReadGreyImage(path, image, error)) {
    std::fprintf(stderr, "barcode-read: %s: %s\n", path.c_str(), error.c_str());
    return kError;
  }
  // The command line wins over the file's own resolution, and 300 serves when neither gives one.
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
    return kError;
  }

  // The marked rectangle as its own strip, as the renderer hands it over
  // (the whole image is one already).
  const int w = static_cast<int>(rect[2]), h = static_cast<int>(rect[3]);
  // Stays empty when the whole image is read, and `strip` then points straight into the image.
  // Equal sizes are enough to tell: the check above leaves no offset but 0,0 for a rectangle as
  // large as the image.
  std::vector<uint8_t> copy;
  const uint8_t* strip = image.pixels.data();
  if (w != image.width || h != image.height) {
    copy.resize(static_cast<size_t>(w) * h);
    // The rows of the strip lie w bytes apart, those of the image image.width bytes, so each row
    // is copied on its own.
    for (int y = 0; y < h; ++y)
      std::memcpy(copy.data() + static_cast<size_t>(y) * w,
                  image.pixels.data() + static_cast<size_t>(rect[1] + y) * image.width + rect[0],
                  w);
    strip = copy.data();
  }

  const double perInch = UnitsPerInch(o.unit);
  CBarCodeReader reader;
  // The second argument is the number of pixels in one unit: at 300 dpi a millimetre is 300 /
  // 25.4, about 11.81 pixels. For px it is 1.
  reader.SetUnits(o.unit.c_str(), perInch > 0 ? dpi / perInch : 1.0);
  CBarCodeTextMultiPanel multiPanel;
  CBarCodeViews views;
  views.BindAll(&multiPanel);
  // The views are registered only for --panels; a plain run prints its lines without them.
  if (o.panels && !views.RegisterWith(reader)) {
    std::fprintf(stderr, "barcode-read: out of memory\n");
    return kError;
  }
  // Each round reads the same strip again, but the lines are printed only once, after the last
  // round.
  for (long k = 0; k < o.repeat; ++k) {
    reader.ReadStrip(strip, w, h, h / 2, dpi);
    reader.PublishResults(false);
  }

  bool checkFailed = false;
  for (const CBarCodeInformation* r : reader.Published()) {
    const char* name = BarCodeKindName(r->kind);
    // The name has to stay one word, because spaces separate the fields of the line; a kind
    // without a name prints as "?".
    std::string kindName = name ? name : "?";
    for (char& c : kindName)
      if (c == ' ') c = '_';
    const std::string detail = ResultDetail(*r);
    // The strings made inside the call live until it has finished, so their c_str() pointers hold
    // while it prints. The order of the arguments must match the format exactly, with `detail`
    // bringing its own leading space only when there is one.
    std::printf(
        "%s%s%s %s check %s/%s module %.4f %s gain %.4f %s magnification %d check2 %s/%s%s%s%s\n",
        prefix ? path.c_str() : "", prefix ? ": " : "", kindName.c_str(),
        Escaped(ResultText(*r)).c_str(), Number(r->checkRead).c_str(),
        Number(r->checkComputed).c_str(), r->averageModuleWidth, o.unit.c_str(), r->gain,
        o.unit.c_str(), r->magnification, Number(r->checkRead2).c_str(),
        Number(r->checkComputed2).c_str(), detail.empty() ? "" : " ", detail.c_str(),
        r->CheckFailed() ? " check-failed" : "");
    // One failed result is enough to mark the whole image, whatever the others say.
    if (r->CheckFailed()) checkFailed = true;
  }
  // Without any result no panel is printed, even with --panels.
  if (o.panels && reader.Published().GetCount() > 0) {
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
      // Shows each entry in turn and prints the panel it filled; an entry that gives no view is
      // passed over. The static_cast does no check at run time and relies on the entries being the
      // CBarCodeView objects registered above.
      auto* view = static_cast<CBarCodeView*>(reader.ShowEntry(i, false));
      if (view == nullptr) continue;
      std::printf("== %s: panel %d\n%s", reader.GetEntryName(i), view->PanelIndex(),
                  multiPanel.GetPanel(view->PanelIndex())->Describe().c_str());
    }
  }
  // A failed check comes first: such an image did give results, and would otherwise count as read.
  if (checkFailed) return kCheckFailed;
  return reader.Published().GetCount() == 0 ? kNothing : kRead;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help ends the run as soon as it is met, before any image is opened, though a bad option in
    // front of it is reported first.
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return kRead;
    }
    // An option that needs a value but stands last fails the `i + 1 < argc` test in each branch.
    // It falls through to the final else and shows the usage, since it begins with "-".
    if (arg == "--rect" && i + 1 < argc) {
      o.haveRect = std::sscanf(argv[++i], "%ld,%ld,%ld,%ld", &o.rect[0], &o.rect[1], &o.rect[2],
                               &o.rect[3]) == 4;
      if (!o.haveRect) return Usage();
    } else if (arg == "--dpi" && i + 1 < argc) {
      o.dpi = std::atof(argv[++i]);
      // atof gives 0 for text that is no number, and the negated comparison also refuses NaN.
      if (!(o.dpi > 0)) return Usage();
    } else if (arg == "--unit" && i + 1 < argc) {
      o.unit = argv[++i];
      // Checked here, so that a wrong unit stops the run before any image is read.
      if (UnitsPerInch(o.unit) < 0) return Usage();
    } else if (arg == "--repeat" && i + 1 < argc) {
      o.repeat = std::atol(argv[++i]);
      // Text that is no number comes out of atol as 0 and is refused here as well.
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
  int status = kRead;
  // Shared by all the images so that the pixel buffer, once grown, is used again.
  GreyImage image;
  // An image that fails does not stop the run: the rest are still read, and Worse keeps the
  // gravest status. The path is put before each line only when there are several images.
  for (const std::string& path : paths)
    status = Worse(status, ReadImage(path, o, paths.size() > 1, image));
  return status;
}
