#include "pagebuffer/len/LENCodec.h"

#include <cstring>

int32_t RowToChanges(int32_t* list, const uint32_t* row, int32_t wordCount, int32_t width) {
  int32_t n = 0;
  list[n++] = 0;
  uint32_t fill = 0;
  for (int32_t w = 0; w < wordCount; ++w) {
    const int32_t base = w * 32;
    if (base >= width) break;
    uint32_t x = row[w] ^ fill;
    // Each set bit of x is a pixel that differs from the current value:
    // record its position, flip the value and look at the bits after it.
    while (x != 0) {
      const int32_t bit = __builtin_clz(x);
      const int32_t position = base + bit;
      if (position >= width) break;
      list[n++] = position;
      fill = ~fill;
      x = (row[w] ^ fill) & (0xFFFFFFFFu >> bit);
    }
  }
  list[n++] = width;
  list[n++] = width;
  list[n++] = width;
  return n;
}

namespace {

void SetBits(uint32_t* row, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t w = from / 32;
  const int32_t last = (to - 1) / 32;
  const uint32_t head = 0xFFFFFFFFu >> (from % 32);
  const uint32_t tail = 0xFFFFFFFFu << (31 - (to - 1) % 32);
  if (w == last) {
    row[w] |= head & tail;
    return;
  }
  row[w++] |= head;
  for (; w < last; ++w) row[w] = 0xFFFFFFFFu;
  row[last] |= tail;
}

}  // namespace

void ChangesToRow(const int32_t* list, uint32_t* row, int32_t width) {
  std::memset(row, 0, static_cast<size_t>(width / 32) * 4);
  for (int32_t i = 1; list[i] < width; i += 2) {
    const int32_t end = list[i + 1] < width ? list[i + 1] : width;
    SetBits(row, list[i], end);
    if (list[i + 1] >= width) break;
  }
}

int64_t EncodeLENRow(uint8_t* out, int64_t capacity, const uint32_t* row, int32_t width,
                     int32_t* changeList, int32_t codeWidth) {
  if ((codeWidth != 8 && codeWidth != 16) || width <= 0) return 0;
  RowToChanges(changeList, row, (width + 31) / 32, width);
  if (changeList[1] >= width) return 0;
  const int32_t maxRun = codeWidth == 8 ? 127 : 32767;
  const uint32_t valueBit = codeWidth == 8 ? 0x80 : 0x8000;
  int64_t used = 0;
  auto put = [&](uint32_t code) {
    if (codeWidth == 8) {
      if (used + 1 > capacity) return false;
      out[used++] = static_cast<uint8_t>(code);
    } else {
      if (used + 2 > capacity) return false;
      out[used++] = static_cast<uint8_t>(code);
      out[used++] = static_cast<uint8_t>(code >> 8);
    }
    return true;
  };
  int32_t i = 1;
  uint32_t value = 0;
  if (changeList[1] == 0) {
    value = 1;
    i = 2;
  }
  int32_t previous = 0;
  for (;; ++i) {
    const int32_t next = changeList[i] < width ? changeList[i] : width;
    int64_t run = next - previous;
    const uint32_t top = value ? valueBit : 0;
    if (run > maxRun) {
      const int64_t k = (run - (maxRun + 1)) / maxRun + 1;
      for (int64_t j = 0; j < k; ++j)
        if (!put(top + static_cast<uint32_t>(maxRun))) return -1;
      run -= int64_t{maxRun} * k;
    }
    if (!put(top + static_cast<uint32_t>(run))) return -1;
    previous = next;
    value ^= 1;
    if (next >= width) break;
  }
  if (!put(0)) return -1;
  return used;
}

bool DecodeLENRow(const uint8_t* in, int64_t n, uint32_t* row, int32_t lineWidth,
                  int32_t codeWidth) {
  if ((codeWidth != 8 && codeWidth != 16) || lineWidth <= 0 || lineWidth % 32 != 0) return false;
  const int64_t step = codeWidth / 8;
  const uint32_t valueBit = codeWidth == 8 ? 0x80 : 0x8000;
  auto codeAt = [&](int64_t at) {
    return codeWidth == 8 ? in[at] : uint32_t{in[at]} | uint32_t{in[at + 1]} << 8;
  };
  // The runs go straight into the row: each run of value 1 is set when the
  // value changes back (or the line ends), so no list of changes is kept.
  std::memset(row, 0, static_cast<size_t>(lineWidth / 32) * 4);
  uint32_t value = 0;
  int64_t sum = 0;
  int64_t onesFrom = 0;
  int64_t at = 0;
  while (sum < lineWidth) {
    if (at + step > n) return false;
    const uint32_t code = codeAt(at);
    at += step;
    if (code == 0) {
      sum = lineWidth;
      break;
    }
    const uint32_t codeValue = (code & valueBit) ? 1 : 0;
    const uint32_t length = code & (valueBit - 1);
    if (length == 0) return false;
    if (codeValue != value) {
      if (value == 1) SetBits(row, static_cast<int32_t>(onesFrom), static_cast<int32_t>(sum));
      onesFrom = sum;
      value = codeValue;
    }
    sum += length;
  }
  if (value == 1) SetBits(row, static_cast<int32_t>(onesFrom), lineWidth);
  const int64_t left = n - at;
  if (left == 0) return true;
  return left == step && codeAt(at) == 0;
}
