/*
 * Makes a new separation file from open page files, band by band. SetOutput names the connection
 * and the target, AddSeparation opens sources through OpenSource, and CleanSeparations or
 * MergeSeparations then checks the layout of the first source, opens the output with that source's
 * own writer, and sends computed bands through WriteBand. The list of open sources doubles as the
 * state of the run: FinishRun empties it on success, while a run that returns early leaves it
 * filled, which tells the destructor to delete the output. A derived class supplies just
 * NewPageBuffer, which fixes the reader and through it the writer.
 */
#include "inputs/CleanMerge.h"

#include <algorithm>
#include <cstring>

#include "foundation/CoreHelper.h"
#include "foundation/FileUtils.h"
#include "foundation/Translate.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"
#include "platform/core/MessageBoxes.h"

// ---------------------------------------------------------------------------
// CSeparationEngine

CSeparationEngine::~CSeparationEngine() {
  // An empty list means that FinishRun has run or that no source was added, so the file at the
  // output path is left alone.
  if (pageBuffers_.empty()) return;
  for (auto& page : pageBuffers_) page->CloseFile();
  pageBuffers_.clear();
  writer_.reset();  // closes the output's handle before the file goes
  if (!outputPath_.empty() && FileExists(outputPath_.c_str())) ::DeleteFile(outputPath_.c_str());
}

// Call this before AddSeparation: OpenSource puts input_ into its request, and the destructor
// deletes whatever outputPath_ names if the run stays unfinished.
void CSeparationEngine::SetOutput(CConnection* input, const std::string& outputPath,
                                  const std::string& colorantName) {
  input_ = input;
  outputPath_ = outputPath;
  colorantName_ = colorantName;
}

bool CSeparationEngine::OpenOutput(CConnection*, const std::string& outputPath,
                                   const std::string& colorantName, CPageBuffer& source) {
  // The output never takes the place of a source.
  for (const auto& page : pageBuffers_)
    if (page->Description().path == outputPath) return false;
  // The source makes the writer, so the output gets its format without a switch over formats here.
  // Resetting also drops a writer left from an earlier call.
  writer_.reset(source.NewWriter());
  if (!writer_) return false;
  return writer_->Open(0, outputPath.c_str(), colorantName.c_str(), &source);
}

bool CSeparationEngine::WriteBand(int32_t band, const uint8_t* buffer, int32_t width, int32_t rows,
                                  int32_t depth, int32_t packingUnit) {
  return writer_ && writer_->WriteBand(band, buffer, width, rows, depth, packingUnit);
}

bool CSeparationEngine::CloseOutput() {
  if (!writer_) return false;
  const bool ok = writer_->Close();
  writer_.reset();
  return ok;
}

bool CSeparationEngine::MakeSeparationJobName(const std::string& jobName,
                                              const std::string& colorantName, std::string& out) {
  char renamed[256];
  if (!AbbreviateColorantSuffix(jobName.c_str(), colorantName.c_str(), renamed)) return false;
  out = renamed;
  return true;
}

bool CSeparationEngine::OpenSource(const std::string& path, OpenFlags flags) {
  std::unique_ptr<CPageBuffer> page = NewPageBuffer();
  if (!page) {
    ShowWarningText(TranslateText("Memory exhaustion error"));
    return false;
  }
  // Listed before it is opened, so that a failed open still counts as an unfinished run and the
  // destructor closes the page buffer.
  pageBuffers_.push_back(std::move(page));
  OpenRequest request;
  request.connection = input_;
  // The request holds a bare pointer into the caller's string, which stays valid for the Open call
  // below.
  request.path = path.c_str();
  request.flags = flags;
  request.depth = OpenDepth::kBandTable;
  return pageBuffers_.back()->Open(request);
}

bool CSeparationEngine::FinishRun() {
  // The sources are released before the output is closed. Emptying the list marks the run as
  // finished, so the destructor keeps the file from here on.
  for (auto& page : pageBuffers_) page->CloseFile();
  pageBuffers_.clear();
  return CloseOutput();
}

bool CSeparationEngine::GetLayout(CPageBuffer& page, Layout& layout) {
  const PageDescription& d = page.Description();
  layout.width = page.GetWidth(false);
  layout.height = page.GetHeight(false);
  layout.bandHeight = d.bandHeight;
  layout.depth = d.rasterDepth;
  // A page that states no packing unit gets a default by depth, 32 for 1-bit and 4 for 8-bit rows.
  // The row check at the end and the writer both use this value.
  layout.packingUnit = d.packingUnit > 0 ? d.packingUnit : (d.rasterDepth == 1 ? 32 : 4);
  if (layout.width <= 0 || layout.height <= 0 || layout.bandHeight <= 0) return false;
  if (layout.depth != 1 && layout.depth != 8) return false;
  // Rounds up, so a short last band counts: 1000 rows in bands of 256 give 1255 / 256 = 4 bands,
  // and RowsInBand(3) is 1000 - 768 = 232. The 64-bit sum cannot overflow for large heights.
  layout.bands =
      static_cast<int32_t>((int64_t{layout.height} + layout.bandHeight - 1) / layout.bandHeight);
  layout.rowBytes = page.ComputeBytesInLine();
  // Pixel-interleaved channels share a row: there is no one separation to
  // write from it.
  return layout.rowBytes == PaddedRowBytes(layout.width, layout.depth, layout.packingUnit);
}

// ---------------------------------------------------------------------------
// CCleanManager

std::string CCleanManager::GetConfirmText() const {
  return TranslateText("Are you sure you want to Clean these Separations?");
}
std::string CCleanManager::GetErrorText() const {
  return TranslateText("Error cleaning Separation(s)");
}
std::string CCleanManager::GetCommandName() const {
  return TranslateText("CleanSelectedSeps");
}
std::string CCleanManager::GetProgressText() const {
  return TranslateText("Cleaning selected Separations...");
}
std::string CCleanManager::GetDoneText() const {
  return TranslateText("Cleaned selected Separations...");
}

bool CCleanManager::AddSeparation(const std::string& path) {
  return OpenSource(path, OpenFlags::kCleaning);
}

namespace {

// One row as 32-bit words whose most significant bit is the leftmost pixel,
// with a zero word in front and one behind: words[1 .. n].
class CRowWords {
 public:
  // The count is rounded up to whole words plus the two zero words: 10 bytes give 3 words and a
  // vector of 5, so Count() is 3. The zero words let CleanRow read k - 1 and k + 1 without a test
  // at the row's ends.
  void Reset(int64_t rowBytes, bool highByteFirst) {
    rowBytes_ = rowBytes;
    highByteFirst_ = highByteFirst;
    words_.assign(static_cast<size_t>((rowBytes + 3) / 4 + 2), 0);
  }
  int64_t Count() const { return static_cast<int64_t>(words_.size()) - 2; }
  uint32_t* Words() { return words_.data(); }
  void Clear() { std::fill(words_.begin(), words_.end(), 0); }

  // Rows of pages stored high byte first are in pixel order byte by byte;
  // the others hold little-endian words. The bytes after the last whole
  // word are in pixel order either way.
  void Load(const uint8_t* row) {
    const int64_t whole = rowBytes_ / 4;
    for (int64_t k = 0; k < whole; ++k) {
      const uint8_t* b = row + 4 * k;
      words_[static_cast<size_t>(k + 1)] =
          highByteFirst_
              ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
              : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
    }
    // Left-over bytes fill the word from the top: 2 of them land in bits 31 to 16 and the low 16
    // bits stay 0. This keeps the leftmost pixel in the highest bit, as in the whole words.
    if (rowBytes_ % 4 != 0) {
      uint32_t w = 0;
      for (int64_t i = 0; i < rowBytes_ % 4; ++i) w |= uint32_t{row[4 * whole + i]} << (24 - 8 * i);
      words_[static_cast<size_t>(whole + 1)] = w;
    }
  }
  // Reverses Load, but `words` starts at the first real word, without the zero word in front;
  // CleanRow's output has that form. Passing Words() here would shift the row by 32 pixels.
  void Store(const uint32_t* words, uint8_t* row) const {
    const int64_t whole = rowBytes_ / 4;
    for (int64_t k = 0; k < whole; ++k) {
      const uint32_t w = words[k];
      uint8_t* b = row + 4 * k;
      if (highByteFirst_) {
        b[0] = uint8_t(w >> 24), b[1] = uint8_t(w >> 16), b[2] = uint8_t(w >> 8), b[3] = uint8_t(w);
      } else {
        b[3] = uint8_t(w >> 24), b[2] = uint8_t(w >> 16), b[1] = uint8_t(w >> 8), b[0] = uint8_t(w);
      }
    }
    for (int64_t i = 0; i < rowBytes_ % 4; ++i)
      row[4 * whole + i] = uint8_t(words[whole] >> (24 - 8 * i));
  }

 private:
  std::vector<uint32_t> words_;
  int64_t rowBytes_ = 0;
  bool highByteFirst_ = true;
};

// Cleans the middle row into `out` (n words). Every word is taken XOR m, so
// that the pixels of the cleaned value are the 1-bits; the words outside the
// row are 0 before the XOR.
void CleanRow(const uint32_t* above, const uint32_t* at, const uint32_t* below, int64_t n,
              uint32_t m, bool eight, uint32_t* out) {
  for (int64_t k = 1; k <= n; ++k) {
    // A, C and D hold the same 32 columns of the three rows, so plain OR tests the pixels directly
    // above and below.
    const uint32_t A = above[k] ^ m, C = at[k] ^ m, D = below[k] ^ m;
    const uint32_t Cp = at[k - 1] ^ m, Cn = at[k + 1] ^ m;
    uint32_t neighbours;
    if (eight) {
      // OR-ing the three rows first makes one pair of shifts cover the side and diagonal
      // neighbours. Shifting right by 1 brings each pixel's left neighbour onto it, shifting left
      // by 1 its right one. P and N supply the pixel across the word boundary: the lowest bit of
      // the word before and the highest bit of the word after.
      const uint32_t S = A | C | D;
      const uint32_t P = (above[k - 1] ^ m) | Cp | (below[k - 1] ^ m);
      const uint32_t N = (above[k + 1] ^ m) | Cn | (below[k + 1] ^ m);
      neighbours = A | D | (S >> 1) | (S << 1) | (P << 31) | (N >> 31);
    } else {
      // With empty rows above and below, C = 0x90000000 gives neighbours 0x68000000 and both
      // pixels vanish; C = 0xC0000000 gives 0xE0000000 and both stay.
      neighbours = A | D | (C >> 1) | (C << 1) | (Cp << 31) | (Cn >> 31);
    }
    // The second XOR returns to the stored polarity. The result goes to a separate buffer because
    // the uncleaned row is still needed as the row above the next one; cleaning in place would let
    // one removal cause another.
    out[k - 1] = (C & neighbours) ^ m;
  }
}

}  // namespace

bool CCleanManager::CleanSeparations(uint8_t polarity, int32_t neighbourhood,
                                     CCoreHelper* progress) {
  if (GetPageBufferCount() == 0) return false;
  // The geometry, byte order and negation come from the first source, and no other listed source
  // is read.
  CPageBuffer& page = Source(0);
  const PageDescription& d = page.Description();
  Layout g;
  // Only 1-bit pixels have neighbours to be isolated from.
  if (!GetLayout(page, g) || g.depth != 1) return false;
  if (!OpenOutput(input_, outputPath_, colorantName_, page)) return false;

  // The mask picks the pixel value to clean. When the negation flag agrees with the polarity, m is
  // all ones and 0-bits are cleaned; otherwise 1-bits are. RGB pages swap the two. With m all ones
  // the zero words around the page turn into 1-bits too, so pixels on the edge then have
  // neighbours there.
  uint32_t m = d.imageNegate == (polarity != 0) ? ~0u : 0u;
  if (d.colorantFamily == ColorantFamily::kRGB) m = ~m;
  const bool eight = neighbourhood == 1;
  const int64_t L = g.rowBytes;
  std::vector<uint8_t> band(static_cast<size_t>(L * g.bandHeight), 0);
  CRowWords rows[3];
  for (CRowWords& r : rows) r.Reset(L, d.highByteFirst);
  std::vector<uint32_t> cleaned(static_cast<size_t>(rows[0].Count()), 0);
  CRowWords* above = &rows[0];
  CRowWords* at = &rows[1];
  CRowWords* below = &rows[2];

  // Output position, kept apart from the input position because cleaning a row needs the one below
  // it and so runs one row behind reading.
  int32_t outRow = 0;
  int32_t outBand = 0;
  auto cleanMiddle = [&]() {
    CleanRow(above->Words(), at->Words(), below->Words(), at->Count(), m, eight, cleaned.data());
    at->Store(cleaned.data(), band.data() + outRow * L);
    ++outRow;
  };
  for (int32_t j = 0; j < g.bands; ++j) {
    if (progress != nullptr) progress->SetProgress(false, j, g.bands);
    YieldToSystem();
    if (!page.LoadBand(j, false, false)) return false;
    const uint8_t* data = page.GetBandData(0, false, false);
    if (data == nullptr) return false;
    const int32_t rowsInBand = g.RowsInBand(j);
    for (int32_t r = 0; r < rowsInBand; ++r) {
      // Rotates the three buffers without copying: the middle row becomes the one above, the lower
      // row the middle one, and the oldest buffer is free for the new row.
      std::swap(above, at);
      std::swap(at, below);  // the old row above is the new row below
      below->Load(data + r * L);
      // After the first row is loaded there is no middle row to clean yet. When the second row
      // arrives, `above` is still the zeroed buffer from Reset, which stands for the outside of
      // the page.
      if (j == 0 && r == 0) continue;
      cleanMiddle();
      // With bands of 256 rows, output band 0 fills up when row 256, the first row of input band
      // 1, has been loaded.
      if (outRow == g.bandHeight) {
        if (!WriteBand(outBand, band.data(), g.width, g.bandHeight, 1, g.packingUnit)) return false;
        ++outBand;
        outRow = 0;
      }
    }
  }
  // The last row still waits for its lower neighbour, so the buffers turn once more and a cleared
  // row takes that place.
  std::swap(above, at);
  std::swap(at, below);
  below->Clear();
  cleanMiddle();
  // Here outRow is between 1 and the band height, since the loop resets it after a full band and
  // the line above adds one row. The last band is therefore never empty.
  if (!WriteBand(outBand, band.data(), g.width, outRow, 1, g.packingUnit)) return false;
  return FinishRun();
}

// ---------------------------------------------------------------------------
// CMergeManager

bool CMergeManager::AddSeparation(const std::string& path) {
  if (!OpenSource(path, OpenFlags::kMerging)) return false;
  // The new separation is the last in the list, and the first has nothing to agree with. One that
  // fails the comparison below stays listed, so its file is closed with the others.
  const int32_t n = GetPageBufferCount();
  if (n == 1) return true;
  CPageBuffer& first = Source(0);
  CPageBuffer& added = Source(n - 1);
  const PageDescription& a = first.Description();
  const PageDescription& b = added.Description();
  // The band loop reads every separation over the first one's geometry.
  return a.headerVersion == b.headerVersion && a.highByteFirst == b.highByteFirst &&
         a.offsetsFirst == b.offsetsFirst && a.bandHeight == b.bandHeight &&
         a.rasterDepth == b.rasterDepth && a.packingUnit == b.packingUnit &&
         first.GetWidth(false) == added.GetWidth(false) &&
         first.GetHeight(false) == added.GetHeight(false) &&
         first.ComputeBytesInLine() == added.ComputeBytesInLine();
}

bool CMergeManager::MergeSeparations(uint8_t polarity, CCoreHelper* progress) {
  if (GetPageBufferCount() == 0) return false;
  CPageBuffer& first = Source(0);
  Layout g;
  if (!GetLayout(first, g)) return false;
  if (!OpenOutput(input_, outputPath_, colorantName_, first)) return false;
  for (int32_t i = 0; i < g.bands; ++i) {
    if (progress != nullptr) progress->SetProgress(false, i, g.bands);
    YieldToSystem();
    const int32_t rows = g.RowsInBand(i);
    const int64_t bytes = g.rowBytes * rows;
    // The first source is loaded and fetched with the last argument true, unlike the others,
    // because its band is changed in place below. With a single source the band is written as it
    // was loaded.
    if (!first.LoadBand(i, false, true)) return false;
    uint8_t* accumulator = first.GetBandData(0, false, true);
    if (accumulator == nullptr) return false;
    for (int32_t s = 1; s < GetPageBufferCount(); ++s) {
      CPageBuffer& other = Source(s);
      if (!other.LoadBand(i, false, false)) return false;
      const uint8_t* data = other.GetBandData(0, false, false);
      if (data == nullptr) return false;
      // The operation is chosen per added separation: AND or minimum when its negation flag equals
      // the polarity, OR or maximum when not. The first separation's own flag plays no part.
      const bool same = other.Description().imageNegate == (polarity != 0);
      if (g.depth == 1) {
        // Whole words, then the bytes after the last whole word.
        const int64_t words = bytes / 4;
        // The copies through memcpy avoid any demand on the alignment of the band memory. Byte
        // order does not matter, since AND and OR work bit by bit and AddSeparation compared the
        // orders.
        for (int64_t k = 0; k < words; ++k) {
          uint32_t a, b;
          std::memcpy(&a, accumulator + 4 * k, 4);
          std::memcpy(&b, data + 4 * k, 4);
          a = same ? (a & b) : (a | b);
          std::memcpy(accumulator + 4 * k, &a, 4);
        }
        for (int64_t k = words * 4; k < bytes; ++k)
          accumulator[k] = same ? (accumulator[k] & data[k]) : (accumulator[k] | data[k]);
      } else {
        // Values 200 and 50 combine to 50 when `same` is true and to 200 when it is false.
        for (int64_t k = 0; k < bytes; ++k)
          accumulator[k] =
              same ? std::min(accumulator[k], data[k]) : std::max(accumulator[k], data[k]);
      }
    }
    if (!WriteBand(i, accumulator, g.width, rows, g.depth, g.packingUnit)) return false;
  }
  return FinishRun();
}

// ---------------------------------------------------------------------------
// The format classes

#define PREPRESS_FORMAT_ENGINE(Engine, Reader)                 \
  std::unique_ptr<CPageBuffer> Engine::NewPageBuffer() const { \
    return std::make_unique<Reader>();                         \
  }
// A further format needs its two classes in the header and a line here for each; the writer
// follows from the reader through NewWriter.
PREPRESS_FORMAT_ENGINE(CRIPCleanManager, CRIPPageBuffer)
PREPRESS_FORMAT_ENGINE(CLENCleanManager, CLENPageBuffer)
PREPRESS_FORMAT_ENGINE(CPDICleanManager, CPDIPageBuffer)
PREPRESS_FORMAT_ENGINE(CTIFFCleanManager, CTIFFPageBuffer)
PREPRESS_FORMAT_ENGINE(CRASCleanManager, CRASPageBuffer)
PREPRESS_FORMAT_ENGINE(CRIPMergeManager, CRIPPageBuffer)
PREPRESS_FORMAT_ENGINE(CLENMergeManager, CLENPageBuffer)
PREPRESS_FORMAT_ENGINE(CPDIMergeManager, CPDIPageBuffer)
PREPRESS_FORMAT_ENGINE(CTIFFMergeManager, CTIFFPageBuffer)
PREPRESS_FORMAT_ENGINE(CRASMergeManager, CRASPageBuffer)
#undef PREPRESS_FORMAT_ENGINE
