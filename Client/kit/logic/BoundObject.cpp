#include "Client/kit/logic/BoundObject.h"

#include <algorithm>

#include "platform/textenc/TextEncoding.h"

namespace ckit {
namespace {

// ASCII only, as the C locale has it: the bytes of other UTF-8 characters
// compare as they are.
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
int Lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// ASCII case ignored, runs of digits compared by value ("Job 9" before
// "Job 10").
int CompareBytes(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = a[i], cb = b[j];
    if (IsDigit(ca) && IsDigit(cb)) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;
      while (ej < b.size() && b[ej] == '0') ++ej;
      size_t ni = ei, nj = ej;
      while (ni < a.size() && IsDigit(static_cast<unsigned char>(a[ni]))) ++ni;
      while (nj < b.size() && IsDigit(static_cast<unsigned char>(b[nj]))) ++nj;
      if (ni - ei != nj - ej) return ni - ei < nj - ej ? -1 : 1;
      const int digits = a.compare(ei, ni - ei, b, ej, nj - ej);
      if (digits != 0) return digits < 0 ? -1 : 1;
      i = ni;
      j = nj;
      continue;
    }
    const int la = Lower(ca), lb = Lower(cb);
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// As a reader orders names: case and accents ignored for every Latin letter
// ("Ørsted" between "Oslo" and "Paris", "émile" beside "Emile"), not only
// ASCII's; names alike but for them keep one order, by their bytes. An ASCII
// text sorts as it is: CompareBytes ignores its case already.
const std::string& SortText(const CellValue& value) {
  if (!value.sortLettersMade) {
    if (!IsAscii(value.text)) value.sortLetters = platform::textenc::SortLetters(value.text);
    value.sortLettersMade = true;
  }
  return value.sortLetters.empty() ? value.text : value.sortLetters;
}

int CompareTexts(const CellValue& a, const CellValue& b) {
  const std::string& la = SortText(a);
  const std::string& lb = SortText(b);
  const int letters = CompareBytes(la, lb);
  if (letters != 0 || (&la == &a.text && &lb == &b.text)) return letters;
  return CompareBytes(a.text, b.text);
}

}  // namespace

CellValue CellValue::Text(std::string value) {
  CellValue v;
  v.kind = Kind::kText;
  v.text = std::move(value);
  return v;
}

CellValue CellValue::Number(double value) {
  CellValue v;
  v.kind = Kind::kNumber;
  v.number = value;
  return v;
}

CellValue CellValue::Bool(bool value) {
  CellValue v;
  v.kind = Kind::kBool;
  v.flag = value;
  return v;
}

int CellValue::Compare(const CellValue& other) const {
  if (kind != other.kind) return kind < other.kind ? -1 : 1;
  switch (kind) {
    case Kind::kNone:
      return 0;
    case Kind::kText:
      return CompareTexts(*this, other);
    case Kind::kNumber:
      return number < other.number ? -1 : number > other.number ? 1 : 0;
    case Kind::kBool:
      return flag == other.flag ? 0 : flag ? 1 : -1;
  }
  return 0;
}

bool BoundObject::SetValueForKey(const std::string&, const CellValue&) {
  return false;
}

bool SortsBefore(const BoundObject& a, const BoundObject& b,
                 const std::vector<SortDescriptor>& descriptors) {
  for (const SortDescriptor& d : descriptors) {
    const int order = a.ValueForKey(d.key).Compare(b.ValueForKey(d.key));
    if (order != 0) return d.ascending ? order < 0 : order > 0;
  }
  return false;
}

}  // namespace ckit
