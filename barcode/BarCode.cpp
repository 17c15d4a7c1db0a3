/*
 * Turns one group of measured bar and space widths into a decoded symbol. Decode chooses an
 * element count and start offset, Attempt checks them against the row and derives a module width,
 * Fit refines it with a bar correction, and DecodeEitherWay runs CheckGuards and DecodeData in
 * both reading directions. The width readers work from the fields these steps leave behind, so
 * they need Fit to have run first. Element 0 and the last element are the quiet zones, which makes
 * odd indexes bars and even ones spaces.
 */
#include "barcode/BarCode.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Percent of a module of 0.013 inch per inch of module width.
constexpr double kMagnificationPerInch = 7692.307692307692;

}  // namespace

CBarCode::CBarCode(SBarCodeScanLines* lines)
    : groupIndex(lines ? lines->groupIndex : 0), scanLines(lines) {}

// Zero means the module count is unknown; Attempt then takes the row's smallest width as the
// module, and a negative answer from an override rejects the element count.
int CBarCode::ModulesForElements(int) {
  return 0;
}

const SBarCodeRowWidths* CBarCode::Row() const {
  if (scanLines == nullptr || groupIndex < 0) return nullptr;
  const auto& groups = scanLines->reversed ? scanLines->backward : scanLines->forward;
  if (static_cast<size_t>(groupIndex) >= groups.size()) return nullptr;
  return &groups[groupIndex];
}

// Indexes count from startOffset. Anything outside the row reads as 0, so callers need no bounds
// check of their own.
int32_t CBarCode::WidthOf(int i) const {
  const SBarCodeRowWidths* row = Row();
  if (row == nullptr) return 0;
  const int64_t index = static_cast<int64_t>(startOffset) + i;
  if (i < 0 || index >= static_cast<int64_t>(row->widths.size())) return 0;
  return row->widths[index];
}

int32_t CBarCode::ElementsAfterSymbol() const {
  const SBarCodeRowWidths* row = Row();
  if (row == nullptr) return 0;
  const int64_t after = static_cast<int64_t>(row->widths.size()) - startOffset - expectedElements;
  return after > 0 ? static_cast<int32_t>(after) : 0;
}

// Gives the distance of elements first to last from the row's left edge, whichever direction is
// being read, with end exclusive.
void CBarCode::ElementSpan(int first, int last, int64_t& begin, int64_t& end) const {
  begin = end = 0;
  if (scanLines == nullptr || groupIndex < 0 ||
      static_cast<size_t>(groupIndex) >= scanLines->forward.size())
    return;
  const std::vector<int32_t>& widths = scanLines->forward[groupIndex].widths;
  const int64_t n = static_cast<int64_t>(widths.size());
  int64_t a = static_cast<int64_t>(startOffset) + first;
  int64_t b = static_cast<int64_t>(startOffset) + last;
  // The backward widths are the forward ones from the right.
  if (scanLines->reversed) {
    // Mirroring swaps the ends: with 10 widths, positions 2 to 4 become 5 to 7.
    const int64_t from = n - 1 - b;
    b = n - 1 - a;
    a = from;
  }
  a = std::clamp<int64_t>(a, 0, n);
  // The lower bound a - 1 lets an empty range come out as end equal to begin.
  b = std::clamp<int64_t>(b, a - 1, n - 1);
  for (int64_t i = 0; i < a; ++i) begin += widths[i];
  end = begin;
  for (int64_t i = a; i <= b; ++i) end += widths[i];
}

bool CBarCode::SymbolStandsAlone(int64_t quiet, int64_t slack) const {
  int64_t begin = 0, end = 0;
  ElementSpan(1, expectedElements - 2, begin, end);
  if (end <= begin || scanLines == nullptr) return false;
  constexpr int64_t kPixel = kBarCodeUnitsPerPixel;
  // Half the 32-bit range leaves room to add two such values without overflow.
  auto pixels = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 2,
                                                    std::numeric_limits<int32_t>::max() / 2));
  };
  // Whole pixels: from the one the quiet zone starts in to the one it ends in.
  const int64_t left =
      begin - quiet >= 0 ? (begin - quiet) / kPixel : -((quiet - begin) / kPixel) - 1;
  const int64_t right = (end + quiet - 1) / kPixel;
  return GroupStandsAlone(*scanLines, groupIndex, pixels(left), pixels(right),
                          pixels(slack / kPixel));
}

// Rounds to the nearest module after undoing the bar gain or loss. With a module of 100 and a
// correction of 10, a width of 240 is 3 modules as a bar (250) but 2 as a space (230).
int CBarCode::ModulesOf(int i, int32_t takeOff) const {
  if (moduleWidth <= 0) return 0;
  const int64_t correction = (i & 1) ? barCorrection : -static_cast<int64_t>(barCorrection);
  const int64_t w = static_cast<int64_t>(WidthOf(i)) - takeOff + correction;
  return static_cast<int>((w + moduleWidth / 2) / moduleWidth);
}

int CBarCode::ModulesOf(int i) const {
  return ModulesOf(i, 0);
}

bool CBarCode::CheckModules(int i, int modules) const {
  if (i < 0 || i >= expectedElements) return false;
  return ModulesOf(i) == modules;
}

// Packs the elements into one bit per module, first element highest, with ones for the first,
// third and so on. Modules 2, 1, 1, 3 with a total of 7 give 1101000 in binary, or 104. The limit
// of 30 keeps the shifts inside an int; -1 means no valid pattern.
int CBarCode::ReadPattern(int start, int step, int count, int maxModules, int totalModules) const {
  if (start < 0 || step < 1 || count < 1 || totalModules < 1 || totalModules > 30) return -1;
  if (static_cast<int64_t>(start) + static_cast<int64_t>(step) * count > expectedElements)
    return -1;
  int bits = 0;
  int total = 0;
  for (int k = 0; k < count; ++k) {
    const int m = ModulesOf(start + step * k);
    if (m < 1 || m > maxModules) return -1;
    total += m;
    if (total > totalModules) return -1;
    bits <<= m;
    if ((k & 1) == 0) bits |= (1 << m) - 1;
  }
  return total == totalModules ? bits : -1;
}

bool CBarCode::Decode(double stripResolution, CBarCodeInformation& result) {
  resolution = stripResolution;
  const int elements = GetElementCount();
  expectedElements = elements ? elements + 2 : 0;
  moduleCount = GetModuleCount();
  startOffset = 0;
  if (Attempt(0, result)) return true;

  // Stray elements in the quiet zones: up to four, at most two on a side.
  for (int extra = 1; extra <= 4; ++extra) {
    // The offset is the number of strays on the left, the rest lie on the right: 1 extra tries
    // offsets 1 and 0, 3 extras try 2 and 1, 4 extras only 2.
    for (int offset = std::min(extra, 2); offset >= std::max(0, extra - 2); --offset) {
      startOffset = offset;
      if (elements) {
        // Attempt overwrites both the element and module counts, so they are set afresh for each
        // try.
        expectedElements = elements + 2 + extra;
        moduleCount = GetModuleCount();
      } else {
        expectedElements = 0;
        moduleCount = 0;
      }
      if (Attempt(extra, result)) return true;
    }
  }
  return false;
}

bool CBarCode::Attempt(int extra, CBarCodeInformation& result) {
  result.success = false;
  const SBarCodeRowWidths* row = Row();
  if (row == nullptr) return false;
  const int32_t n = static_cast<int32_t>(row->widths.size());
  if (expectedElements != 0 && n != expectedElements) return false;
  // From here the count covers the symbol and its two quiet zones without the strays: a row of 62
  // with 1 extra leaves 61.
  expectedElements = n - extra;
  if (expectedElements < 0) return false;

  if (moduleCount == 0) {
    moduleCount = ModulesForElements(expectedElements - 2);
    if (moduleCount < 0) return false;
  }

  int64_t total = 0;
  for (int i = 1; i <= expectedElements - 2; ++i) total += WidthOf(i);
  totalWidth = static_cast<int32_t>(total);  // a row's widths fit 32 bits
  barCorrection = 0;
  moduleWidth = moduleCount != 0 ? totalWidth / moduleCount : row->smallestWidth;

  // The first pass estimates the correction from an uncorrected module width; the second repeats
  // the fit with both values updated.
  if (!Fit(result)) return false;
  if (moduleCount != 0) {
    moduleWidth =
        static_cast<int32_t>((static_cast<int64_t>(totalWidth) - barCorrection) / moduleCount);
    if (!Fit(result)) return false;
  }

  result.success = DecodeEitherWay(result);
  return result.success;
}

bool CBarCode::DecodeEitherWay(CBarCodeInformation& result) {
  if (CheckGuards() && DecodeData(result)) return true;
  // A symbol printed right to left reads through the reversed widths.
  scanLines->reversed = !scanLines->reversed;
  const bool ok = CheckGuards() && DecodeData(result);
  scanLines->reversed = !scanLines->reversed;
  return ok;
}

bool CBarCode::Fit(CBarCodeInformation& result) {
  // A module narrower than one width unit cannot be read (and would divide
  // by zero below).
  if (moduleWidth <= 0) return false;
  const int64_t w0 = moduleWidth;
  const int last = expectedElements - 2;

  // Least squares of bar width = m W - g and space width = m W + g over the
  // symbol's bars and spaces.
  int64_t hb = 0, mb = 0, hs = 0, ms = 0;
  for (int i = 1; i <= last; ++i) {
    const int64_t w = WidthOf(i);
    if (i & 1) {
      hb += w;
      mb += (w + barCorrection + w0 / 2) / w0;
    } else {
      hs += w;
      ms += (w - barCorrection + w0 / 2) / w0;
    }
  }
  // Counts on a symbol that begins and ends with a bar: 61 elements hold 30 bars and 29 spaces
  // between the quiet zones.
  const int64_t bars = expectedElements / 2;
  const int64_t spaces = expectedElements / 2 - 1;
  const double d = static_cast<double>(bars) * static_cast<double>(ms) +
                   static_cast<double>(spaces) * static_cast<double>(mb);
  const double f = d != 0 ? (static_cast<double>(mb) * static_cast<double>(hs) -
                             static_cast<double>(hb) * static_cast<double>(ms)) /
                                d
                          : 0.0;
  const double rounded = f + 0.5;
  // Written as a negated test so that NaN fails too; converting an out-of-range double to an
  // integer is undefined.
  if (!(rounded > std::numeric_limits<int32_t>::min() &&
        rounded < std::numeric_limits<int32_t>::max()))
    return false;
  barCorrection = static_cast<int32_t>(rounded);

  // Module statistics with the new correction.
  int64_t minimum = totalWidth, maximum = 0, sum = 0;
  for (int i = 1; i <= last; ++i) {
    const int64_t w = WidthOf(i);
    const int64_t g = (i & 1) ? barCorrection : -static_cast<int64_t>(barCorrection);
    // At least one module, since the next line divides by it.
    const int64_t m = std::max<int64_t>(1, (w + g + w0 / 2) / w0);
    const int64_t u = w / m + g;
    minimum = std::min(minimum, u);
    maximum = std::max(maximum, u);
    sum += u;
  }
  const double average = static_cast<double>(sum) / (last > 0 ? last : 1) / 255.0;
  result.gain = f / 255.0;
  result.averageModuleWidth = average;
  result.minModuleWidth = static_cast<double>(minimum) / 255.0;
  result.maxModuleWidth = static_cast<double>(maximum) / 255.0;
  // In percent: an average of 13 at a resolution of 1000 is 0.013 inch, giving 100. An unknown
  // resolution gives 0.
  const double magnification =
      resolution > 0 ? average / resolution * kMagnificationPerInch + 0.5 : 0.0;
  result.magnification =
      magnification < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(magnification) : 0;
  return true;
}
