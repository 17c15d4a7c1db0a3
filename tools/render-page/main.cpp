// render-page: opens a page file with the page-buffer readers and writes its
// rendered preview, at a reduction, plainly or with dot gain, with the
// ink-limit or the compare overlay, to a PNG or PAM file.
//
//   render-page [options] -o out.png|out.pam page-file
//   --reduce N            down-sample factor (default 1)
//   --dot-gain L[,E]      draw 1-bit channels through the pattern table of a
//                         laser dot of L pixels and exposure E (default 0)
//   --ink-limit P         mark pixels whose total ink exceeds P percent (red)
//                         and pixels with only small ink (green)
//   --small-ink P         small-ink threshold of the ink-limit view (default 5)
//   --compare A,B         compare channel A with channel B (0-based)
//   --show A,B,...        draw only these channels (default every channel)
//   --negative            show the page negative
//   --square              reduce the higher resolution so pixels are square
//   --large               allow a preview of more than 2^31 pixels
//
// The page kind follows the name: .len, .pdi, .ras or .ewf, .tif or .tiff,
// else PGB. The preview is drawn in strips of display rows of a bounded
// size, so that big pages need no full-page buffer; the output replaces an
// earlier file only once it is complete. Errors are printed as
// "path: message" with the path as typed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"
#include "foundation/Translate.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"
#include "tools/common/ToolFiles.h"
#include "tools/render-page/ImageWriter.h"

namespace {

class StderrWarnings : public CWarningDialogImp {
 public:
  bool Show(const char* text) override {
    std::string line = text;
    for (char& c : line)
      if (c == '\r') c = ' ';
    std::fprintf(stderr, "render-page: %s\n", line.c_str());
    return false;
  }
  bool Defer(const char* text) override { return Show(text); }
};

// On standard output and with status 0 when asked for with -h.
int Usage(FILE* to = stderr) {
  std::fprintf(
      to,
      "usage: render-page [--reduce N] [--dot-gain L[,E]] [--ink-limit P] [--small-ink P]\n"
      "                   [--compare A,B] [--show A,B,...] [--negative] [--square] [--large]\n"
      "                   -o out.png|out.pam page-file\n");
  return to == stdout ? 0 : 2;
}

std::vector<int> Numbers(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return {};
    out.push_back(static_cast<int>(v));
    p = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != 0) return {};
  }
  return out;
}

// The reader of the page file's kind, from its name.
std::unique_ptr<CPageBuffer> NewReader(const std::string& path) {
  if (EndsWith(path, ".len")) return std::make_unique<CLENPageBuffer>();
  if (EndsWith(path, ".pdi")) return std::make_unique<CPDIPageBuffer>();
  if (EndsWith(path, ".ras") || EndsWith(path, ".ewf")) return std::make_unique<CRASPageBuffer>();
  if (EndsWith(path, ".tif") || EndsWith(path, ".tiff")) return std::make_unique<CTIFFPageBuffer>();
  return std::make_unique<CRIPPageBuffer>();
}

// Prints "path: message" and answers the exit status of a failure.
int Failed(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
  return 1;
}

// Bytes of preview pixels a strip may take.
constexpr int64_t kStripBytes = 16 << 20;

NamedColor Colour(float r, float g, float b) {
  NamedColor c;
  c.red = r, c.green = g, c.blue = b;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) return Usage(stdout);
  StderrWarnings warnings;
  gWarningDialog = &warnings;
  std::string output, input;
  int reduce = 1, inkLimit = -1, smallInk = 5;
  float laserDot = -1, exposure = 0;
  bool negative = false, square = false, large = false;
  std::vector<int> compare, show;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "-o" && (v = next()))
      output = v;
    else if (a == "--reduce" && (v = next()))
      reduce = std::atoi(v);
    else if (a == "--ink-limit" && (v = next()))
      inkLimit = std::atoi(v);
    else if (a == "--small-ink" && (v = next()))
      smallInk = std::atoi(v);
    else if (a == "--compare" && (v = next()))
      compare = Numbers(v);
    else if (a == "--show" && (v = next()))
      show = Numbers(v);
    else if (a == "--negative")
      negative = true;
    else if (a == "--square")
      square = true;
    else if (a == "--large")
      large = true;
    else if (a == "--dot-gain" && (v = next())) {
      if (std::sscanf(v, "%f,%f", &laserDot, &exposure) < 1) return Usage();
    } else if (!a.empty() && a[0] == '-')
      return Usage();
    else if (input.empty())
      input = a;
    else
      return Usage();
  }
  if (output.empty() || input.empty() || reduce < 1 || reduce > 256) return Usage();
  if (!compare.empty() && compare.size() != 2) return Usage();

  std::error_code error;
  const std::string absolute = std::filesystem::absolute(input, error).string();
  std::unique_ptr<CPageBuffer> page = NewReader(input);
  if (const PageError failed =
          page->TryOpen({.path = absolute.c_str(), .source = PageSource::kPosixPath}))
    return Failed(input, TranslateText(failed.message.c_str()));
  std::vector<int> drawn = !compare.empty() ? compare : show;
  if (drawn.empty())
    for (int i = 0; i < page->channelCount; ++i) drawn.push_back(i);
  for (int i : drawn) {
    if (i < 0 || i >= page->channelCount)
      return Failed(input, "the page has no channel " + std::to_string(i));
    page->ShowSeparation(i);
  }
  page->SetDisplayNegative(negative);
  page->ComputeStretch(square);
  page->downSampleFactor = reduce;
  if (laserDot >= 0) {
    DotGainSet set;
    set.GetEntry(0).SetEnabled(true);
    set.GetEntry(0).laserDot = laserDot;
    set.GetEntry(0).exposure = exposure;
    page->SetDotGainSet(true, set);
  }

  const int32_t fx = reduce * page->xAspectFactor;
  const int32_t width = static_cast<int32_t>((int64_t{page->imageWidth} + fx - 1) / fx);
  const int32_t fy = reduce * page->yAspectFactor;
  const int32_t height = static_cast<int32_t>((int64_t{page->imageHeight} + fy - 1) / fy);
  if (const std::string tooLarge = tools::PageTooLarge(width, height); !large && !tooLarge.empty())
    return Failed(input, tooLarge + " (--reduce or --large allows it)");
  ImageWriter writer;
  // The output is named with the reason it could not be written.
  auto unwritten = [&] {
    return Failed(output, writer.Reason().empty() ? std::string("cannot be written")
                                                  : "cannot be written (" + writer.Reason() + ")");
  };
  if (!writer.Open(output, width, height)) return unwritten();
  const NamedColor paper = Colour(1, 1, 1);
  const int32_t strip =
      static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / (int64_t{4} * width), 1, 256));
  CBitmap preview, accumulator;
  for (int32_t y0 = 0; y0 < height; y0 += strip) {
    const int32_t y1 = std::min(height, y0 + strip) - 1;
    SCompositeState state;
    CBitmap* overlay = inkLimit >= 0 || !compare.empty() ? &accumulator : nullptr;
    if (!page->Render({.x0 = 0,
                       .y0 = y0,
                       .x1 = width - 1,
                       .y1 = y1,
                       .preview = &preview,
                       .state = &state,
                       .paper = paper,
                       .inkLimit = inkLimit >= 0 ? overlay : nullptr,
                       .inkLimitThreshold = smallInk,
                       .compare = compare.empty() ? nullptr : overlay})) {
      const PageError error = page->FirstError();
      return Failed(input, (error ? std::string(TranslateText(error.message.c_str()))
                                  : std::string("the page cannot be rendered")) +
                               " (rendering rows " + std::to_string(y0) + " to " +
                               std::to_string(y1) + ")");
    }
    page->ResolvePreview(&preview, state);
    if (inkLimit >= 0)
      CPageBuffer::ShowInkLimits(&preview, accumulator, inkLimit, Colour(1, 0, 0), Colour(0, 1, 0));
    if (!compare.empty()) CPageBuffer::ShowCompare(&preview, accumulator);
    for (int32_t y = 0; y < preview.Height(); ++y)
      if (!writer.Row(preview.Pixels() + int64_t{y} * preview.Width())) return unwritten();
  }
  if (!writer.Close()) return unwritten();
  return 0;
}
