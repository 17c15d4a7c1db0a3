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
//   --threads N           draw on N threads (default 0: every core)
//
// The page kind follows the name: .len, .pdi, .ras or .ewf, .tif or .tiff,
// else PGB. The preview is drawn in strips of display rows of a bounded
// size, so that big pages need no full-page buffer. On several threads a
// strip's bands are decoded side by side, then its columns drawn side by
// side, each piece on its own renderer, while the strip before is written:
// the output is the same whatever the number of threads. The output replaces an earlier
// file only once it is complete. Errors are printed as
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
#include "platform/memory/MemoryFigures.h"
#include "platform/thread/WorkerPool.h"
#include "tools/common/ToolFiles.h"
#include "tools/render-page/ImageWriter.h"
#include "tools/render-page/StripPlan.h"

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
      "                   [--threads N]\n"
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

// One piece of a strip drawn: the display columns from x0, resolved and
// with the overlays, or how it failed.
struct Piece {
  int32_t x0 = 0;
  CBitmap preview, accumulator;
  bool failed = false;
  std::string message;
};

// A strip drawn in pieces, then its rows as RGB bytes with their PNG
// filters, for the writer.
struct StripSet {
  std::vector<Piece> pieces;
  std::vector<uint8_t> packed;
  std::vector<int32_t> filters;
};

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
  int reduce = 1, inkLimit = -1, smallInk = 5, threads = 0;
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
    else if (a == "--threads" && (v = next()))
      threads = std::atoi(v);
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
  if (output.empty() || input.empty() || reduce < 1 || reduce > 256 || threads < 0) return Usage();
  if (!compare.empty() && compare.size() != 2) return Usage();

  std::error_code error;
  const std::string absolute = std::filesystem::absolute(input, error).string();
  std::unique_ptr<CPageBuffer> page = NewReader(input);
  if (const PageError failed =
          page->TryOpen({.path = absolute.c_str(), .source = PageSource::kPosixPath})) {
    // Each error the open met, as the Viewer says them: a failed read says
    // "File read error." and then what was being read.
    const std::vector<PageError> errors = page->Errors();
    if (errors.empty()) return Failed(input, TranslateText(failed.message.c_str()));
    for (const PageError& e : errors) Failed(input, TranslateText(e.message.c_str()));
    return 1;
  }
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
  if (threads == 0) threads = platform::WorkerPool::HardwareThreads();
  // Bands are read and decoded into blocks of the same few sizes strip after
  // strip: kept by the allocator, they are reused instead of mapped afresh
  // and faulted in page by page for every band.
  platform::ReuseLargeBlocks();
  // Pieces of at least 64 display columns.
  const int32_t pieces = std::clamp(width / 64, 1, threads);
  // The channels whose bands a strip reads.
  std::vector<int32_t> bandChannels{0};
  if (page->interleavingStyle == InterleavingStyle::kChannel)
    bandChannels.assign(drawn.begin(), drawn.end());
  const StripPlan plan(*page, width, height, fy, pieces > 1, std::move(bandChannels));
  const int32_t strips = plan.Count();
  std::unique_ptr<platform::WorkerPool> pool;
  if (pieces > 1) pool = std::make_unique<platform::WorkerPool>(pieces - 1);
  // Sets of pieces and of their rows packed for the writer.
  StripSet sets[3];
  for (StripSet& set : sets) {
    set.pieces = std::vector<Piece>(static_cast<size_t>(pieces));
    for (int32_t k = 0; k < pieces; ++k)
      set.pieces[static_cast<size_t>(k)].x0 = static_cast<int32_t>(int64_t{width} * k / pieces);
  }
  auto pieceEnd = [&](int32_t k) {
    return static_cast<int32_t>(int64_t{width} * (k + 1) / pieces) - 1;
  };

  // Draws rows y0..y1 of piece k into `out`; only the page's renderers are
  // shared.
  auto draw = [&](int32_t y0, int32_t y1, int32_t k, Piece& out) {
    SCompositeState state;
    CBitmap* overlay = inkLimit >= 0 || !compare.empty() ? &out.accumulator : nullptr;
    out.failed = !page->Render({.x0 = out.x0,
                                .y0 = y0,
                                .x1 = pieceEnd(k),
                                .y1 = y1,
                                .preview = &out.preview,
                                .state = &state,
                                .paper = paper,
                                .inkLimit = inkLimit >= 0 ? overlay : nullptr,
                                .inkLimitThreshold = smallInk,
                                .compare = compare.empty() ? nullptr : overlay});
    if (out.failed) {
      const PageError error = page->FirstError();
      out.message = (error ? std::string(TranslateText(error.message.c_str()))
                           : std::string("the page cannot be rendered")) +
                    " (rendering rows " + std::to_string(y0) + " to " + std::to_string(y1) + ")";
      return;
    }
    page->ResolvePreview(&out.preview, state);
    if (inkLimit >= 0)
      CPageBuffer::ShowInkLimits(&out.preview, out.accumulator, inkLimit, Colour(1, 0, 0),
                                 Colour(0, 1, 0));
    if (!compare.empty()) CPageBuffer::ShowCompare(&out.preview, out.accumulator);
  };
  // Writes the rows of a strip: false when a piece failed to draw (its
  // message kept in `failure`) or a row failed to write. One piece is
  // written as drawn; the rows of several were packed and their filters
  // chosen on the pool (Pack).
  std::string failure;
  const int64_t rowBytes = int64_t{width} * 3;
  auto write = [&](const StripSet& set, int32_t rows) {
    for (const Piece& p : set.pieces)
      if (p.failed) return failure = p.message, false;
    for (int32_t y = 0; y < rows; ++y) {
      if (pieces == 1) {
        const CBitmap& preview = set.pieces[0].preview;
        if (!writer.Row(preview.Pixels() + int64_t{y} * preview.Width())) return false;
      } else if (!writer.PackedRow(set.packed.data() + y * rowBytes,
                                   set.filters[static_cast<size_t>(y)])) {
        return false;
      }
    }
    return true;
  };
  // The rows of a strip drawn in pieces are packed by each piece and their
  // filters chosen in parts, each row's from the row above (`above`, the
  // last of the strip before; null for the image's first row, whose filters
  // the image library chooses).
  auto packPiece = [&](StripSet& set, int32_t k, int32_t rows) {
    const Piece& p = set.pieces[static_cast<size_t>(k)];
    for (int32_t y = 0; y < rows; ++y)
      ImageWriter::PackRow(p.preview.Pixels() + int64_t{y} * p.preview.Width(), p.preview.Width(),
                           set.packed.data() + y * rowBytes + p.x0 * 3);
  };
  auto chooseFilters = [&](StripSet& set, int32_t k, int32_t rows, const uint8_t* above) {
    for (int32_t y = rows * k / pieces; y < rows * (k + 1) / pieces; ++y) {
      const uint8_t* previous = y > 0 ? set.packed.data() + (y - 1) * rowBytes : above;
      set.filters[static_cast<size_t>(y)] =
          y == 0 && !above
              ? -1
              : ImageWriter::FilterOfRow(set.packed.data() + y * rowBytes, previous, rowBytes);
    }
  };
  platform::WorkerPool::Job writing;
  bool written = true;
  if (!pool) {
    for (int32_t index = 0; index < strips; ++index) {
      StripSet& set = sets[0];
      draw(plan.FirstRow(index), plan.FirstRow(index) + plan.RowsOf(index) - 1, 0, set.pieces[0]);
      if (!(written = write(set, plan.RowsOf(index)))) break;
    }
  } else {
    // One batch of the pool a strip: its pieces drawn and packed, the bands
    // of the next strip decoded and held (each piece reads them all, in the
    // same order) and the filters of the strip before chosen; then the strip
    // before is written while the next batch runs. Three sets of pieces: the
    // strip drawn, the one whose filters are chosen and the one written.
    std::vector<std::pair<int32_t, int32_t>> wanted[2];
    std::vector<BandView> views[2];
    auto decode = [&](int32_t index, int32_t i) {
      const auto [band, channel] = wanted[index % 2][static_cast<size_t>(i)];
      views[index % 2][static_cast<size_t>(i)] = page->ViewBand(band, channel);
    };
    wanted[0] = plan.BandsOf(0);
    views[0] = std::vector<BandView>(wanted[0].size());
    pool->RunBatch(static_cast<int32_t>(wanted[0].size()), [&](int32_t i) { decode(0, i); });
    // Every band is read for one strip only: the cache need hold no more
    // than the bands of the strip drawn and the next, whose blocks then stay
    // in the processor's caches from one strip to the next.
    int64_t stripBytes = 0;
    for (const BandView& v : views[0]) stripBytes += page->cacheTable.Charge(v.decodedSize);
    page->SetBandBudget(std::min(page->GetBandBudget(), 3 * stripBytes + (1 << 20)));
    for (int32_t index = 0; index <= strips; ++index) {
      const bool drawing = index < strips, next = index + 1 < strips;
      StripSet& set = sets[index % 3];
      StripSet& before = sets[(index + 2) % 3];
      const uint8_t* above = index >= 2 ? sets[(index + 1) % 3].packed.data() +
                                              int64_t{plan.RowsOf(index - 2) - 1} * rowBytes
                                        : nullptr;
      if (next) {
        wanted[(index + 1) % 2] = plan.BandsOf(index + 1);
        views[(index + 1) % 2] = std::vector<BandView>(wanted[(index + 1) % 2].size());
      }
      if (drawing) {
        set.packed.resize(static_cast<size_t>(plan.RowsOf(index) * rowBytes));
        set.filters.resize(static_cast<size_t>(plan.RowsOf(index)));
      }
      const int32_t decodes = next ? static_cast<int32_t>(wanted[(index + 1) % 2].size()) : 0;
      const int32_t draws = drawing ? pieces : 0, filters = index >= 1 ? pieces : 0;
      pool->RunBatch(decodes + draws + filters, [&](int32_t i) {
        if (i < decodes) {
          decode(index + 1, i);
        } else if (i < decodes + draws) {
          const int32_t k = i - decodes;
          draw(plan.FirstRow(index), plan.FirstRow(index) + plan.RowsOf(index) - 1, k,
               set.pieces[static_cast<size_t>(k)]);
          if (!set.pieces[static_cast<size_t>(k)].failed) packPiece(set, k, plan.RowsOf(index));
        } else {
          chooseFilters(before, i - decodes - draws, plan.RowsOf(index - 1), above);
        }
      });
      views[index % 2].clear();
      if (index == 0) continue;
      writing.Wait();
      if (!written) break;
      writing = pool->Start([&write, &written, &before, rows = plan.RowsOf(index - 1)] {
        written = write(before, rows);
      });
      // A piece that failed ends the drawing: its strip is written next,
      // which reports it.
      if (drawing && std::any_of(set.pieces.begin(), set.pieces.end(),
                                 [](const Piece& p) { return p.failed; })) {
        writing.Wait();
        if (written) written = write(set, plan.RowsOf(index));
        break;
      }
    }
  }
  writing.Wait();
  if (!written) return failure.empty() ? unwritten() : Failed(input, failure);
  if (!writer.Close()) return unwritten();
  return 0;
}
