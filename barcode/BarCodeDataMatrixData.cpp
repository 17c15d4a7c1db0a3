// The encodation modes of ECC 200 data codewords: ASCII, C40, Text, X12,
// EDIFACT and Base 256, with the standard's end-of-data rules (a codeword
// left over at the end of a C40, Text or X12 run, or fewer than three at
// the end of an EDIFACT run, is read in ASCII) and the ECI and structured
// append designators skipped.

#include <cstring>
#include <string>

#include "barcode/BarCodeDataMatrix.h"

namespace {

constexpr int32_t kFNC1 = -1;

enum class Mode { kASCII, kC40, kText, kX12, kEDIFACT, kBase256 };

// The values decoded so far, bounded by what a result holds.
class Output {
 public:
  explicit Output(CBarCodeInformation& r) : result(r) { result.symbolCount = 0; }

  bool Append(int32_t value) {
    if (upperShift && value >= 0) {
      value += 128;
      upperShift = false;
    }
    if (result.symbolCount >= CBarCodeInformation::kSymbolCapacity) return false;
    result.symbols[result.symbolCount++] = value;
    if (value < 0) return true;
    if (text.size() >= kLongestText) return false;
    text.push_back(static_cast<char>(value));
    return true;
  }
  void Finish() {
    std::memset(result.detail, 0, sizeof result.detail);
    result.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
    result.kind = kBarCodeDataMatrix;
  }
  bool upperShift = false;

 private:
  static constexpr size_t kLongestText = CBarCodeInformation::kDetailBytes - 4;
  CBarCodeInformation& result;
  std::string text;
};

class CodewordDecoder {
 public:
  CodewordDecoder(const uint8_t* c, int n, CBarCodeInformation& result)
      : cw(c), count(n), out(result) {}

  bool Run() {
    while (pos < count && !ended) {
      bool ok = false;
      switch (mode) {
        case Mode::kASCII:
          ok = ASCII();
          break;
        case Mode::kC40:
        case Mode::kText:
        case Mode::kX12:
          ok = Triples();
          break;
        case Mode::kEDIFACT:
          ok = EDIFACT();
          break;
        case Mode::kBase256:
          ok = Base256();
          break;
      }
      if (!ok) return false;
    }
    out.Finish();
    return true;
  }

 private:
  bool ASCII() {
    const int c = cw[pos++];
    if (c >= 1 && c <= 128) return out.Append(c - 1);
    if (c >= 130 && c <= 229)
      return out.Append('0' + (c - 130) / 10) && out.Append('0' + (c - 130) % 10);
    switch (c) {
      case 129:  // pad: the data ends here
        ended = true;
        return true;
      case 230:
        mode = Mode::kC40;
        return true;
      case 231:
        mode = Mode::kBase256;
        return true;
      case 232:
        return out.Append(kFNC1);
      case 233:  // structured append: position and two file identification codewords
        return Skip(3);
      case 235:
        out.upperShift = true;
        return true;
      case 238:
        mode = Mode::kX12;
        return true;
      case 239:
        mode = Mode::kText;
        return true;
      case 240:
        mode = Mode::kEDIFACT;
        return true;
      case 241:  // ECI: a designator of one to three codewords
        if (pos >= count) return false;
        return Skip(cw[pos] < 128 ? 1 : cw[pos] < 192 ? 2 : 3);
      case 234:  // reader programming
      case 236:  // 05 macro
      case 237:  // 06 macro
        return true;
      default:
        return false;
    }
  }

  bool Skip(int n) {
    if (count - pos < n) return false;
    pos += n;
    return true;
  }

  // C40, Text and X12: two codewords carry three values.
  bool Triples() {
    if (cw[pos] == 254) {
      ++pos;
      mode = Mode::kASCII;
      return true;
    }
    if (count - pos == 1) {  // a single codeword left is ASCII
      mode = Mode::kASCII;
      return true;
    }
    const int v = 256 * cw[pos] + cw[pos + 1] - 1;
    pos += 2;
    const int values[3] = {v / 1600, (v / 40) % 40, v % 40};
    if (values[0] >= 40) return false;
    for (int value : values)
      if (!(mode == Mode::kX12 ? X12Value(value) : C40Value(value))) return false;
    return true;
  }

  bool X12Value(int value) {
    if (value == 0) return out.Append('\r');
    if (value == 1) return out.Append('*');
    if (value == 2) return out.Append('>');
    if (value == 3) return out.Append(' ');
    if (value <= 13) return out.Append('0' + value - 4);
    return out.Append('A' + value - 14);
  }

  bool C40Value(int value) {
    const bool text = mode == Mode::kText;
    const int set = shiftSet;
    shiftSet = 0;
    switch (set) {
      case 0:
        if (value <= 2) {
          shiftSet = value + 1;
          return true;
        }
        if (value == 3) return out.Append(' ');
        if (value <= 13) return out.Append('0' + value - 4);
        return out.Append((text ? 'a' : 'A') + value - 14);
      case 1:  // control characters
        return value <= 31 && out.Append(value);
      case 2:
        if (value <= 14) return out.Append('!' + value);
        if (value <= 21) return out.Append(':' + value - 15);
        if (value <= 26) return out.Append('[' + value - 22);
        if (value == 27) return out.Append(kFNC1);
        if (value == 30) {
          out.upperShift = true;
          return true;
        }
        return false;
      default:  // 3
        if (value > 31) return false;
        if (!text) return out.Append(96 + value);
        if (value == 0) return out.Append('`');
        if (value <= 26) return out.Append('A' + value - 1);
        return out.Append('{' + value - 27);
    }
  }

  // Three codewords carry four 6-bit values; an unlatch returns to ASCII at
  // the next codeword boundary.
  bool EDIFACT() {
    if (count - pos < 3) {
      mode = Mode::kASCII;
      return true;
    }
    const uint32_t bits = (static_cast<uint32_t>(cw[pos]) << 16) | (cw[pos + 1] << 8) | cw[pos + 2];
    for (int k = 0; k < 4; ++k) {
      int value = (bits >> (18 - 6 * k)) & 0x3F;
      if (value == 31) {
        pos += (6 * (k + 1) + 7) / 8;
        mode = Mode::kASCII;
        return true;
      }
      if (!(value & 0x20)) value |= 0x40;
      if (!out.Append(value)) return false;
    }
    pos += 3;
    return true;
  }

  // Base 256: a length, then that many bytes; then ASCII again.
  int Unrandomise() {
    const int p = pos + 1;  // position in the data, counted from 1
    int v = cw[pos++] - ((149 * p) % 255 + 1);
    return v < 0 ? v + 256 : v;
  }

  bool Base256() {
    const int d1 = Unrandomise();
    int length;
    if (d1 == 0) {
      length = count - pos;
    } else if (d1 < 250) {
      length = d1;
    } else {
      if (pos >= count) return false;
      length = 250 * (d1 - 249) + Unrandomise();
    }
    if (length > count - pos) return false;
    for (int i = 0; i < length; ++i)
      if (!out.Append(Unrandomise())) return false;
    mode = Mode::kASCII;
    return true;
  }

  const uint8_t* cw;
  int count;
  int pos = 0;
  bool ended = false;
  Mode mode = Mode::kASCII;
  int shiftSet = 0;
  Output out;
};

}  // namespace

bool DecodeDataMatrixCodewords(const uint8_t* codewords, int count, CBarCodeInformation& result) {
  if (codewords == nullptr || count < 0) return false;
  return CodewordDecoder(codewords, count, result).Run();
}
