/*
 * Reads health industry (HIBC) data out of the text that a Code 39 or Code 128 decoder has left in
 * a result, and rewrites that same result in place. Interpret takes a copy of the text, tells
 * primary, secondary and combined data apart, collects the parts in a Fields object, works out the
 * check character and then stores the parts. Primary and secondary data go to set places in the
 * detail, combined data become named pairs. The symbol decoder has to succeed first, and since the
 * detail is cleared early, the decoded text is gone from the result even when Interpret returns
 * false.
 */
#include "barcode/BarCodeHIBC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Text.h"

namespace {

// The Code 39 characters in the order of their values 0 to 42.
constexpr char kCode39Characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// strchr also finds the terminator, so without the test a NUL would get the value 43 instead of
// -1.
int Code39Value(char c) {
  const char* at = c != '\0' ? std::strchr(kCode39Characters, c) : nullptr;
  return at ? static_cast<int>(at - kCode39Characters) : -1;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

// Does no checking: the caller must have made sure that the characters exist and are digits.
int Number(const std::string& text, size_t at, size_t count) {
  int n = 0;
  for (size_t i = 0; i < count; ++i) n = n * 10 + (text[at + i] - '0');
  return n;
}

// The fields found, in the order found.
struct Fields {
  std::string value[10];
  bool found[10] = {};
  HIBCField order[10];
  int count = 0;

  // A field set twice keeps its first place in the order and takes the new text, so `order` cannot
  // outgrow its ten entries.
  void Set(HIBCField field, std::string text) {
    const int f = static_cast<int>(field);
    value[f] = std::move(text);
    if (!found[f]) order[count++] = field;
    found[f] = true;
  }
  const std::string& Get(HIBCField field) const { return value[static_cast<int>(field)]; }
};

// Date lengths of the formats that follow "$$" or "$$+" (0 and 1 are the
// first digit of the month of MMYY, so they are not skipped).
int DateLength(char format) {
  // Format 7 has length 0, meaning that no date follows; -1 marks a character that is no format.
  static const int kLength[] = {4, 4, 6, 6, 8, 5, 7, 0};
  return format >= '0' && format <= '7' ? kLength[format - '0'] : -1;
}

// A date of `format` at `at` as CCYYMMDDHH; false when the characters are no
// date.
bool ReadDate(const std::string& t, size_t at, char format, std::string& out) {
  // `format` must be 0 to 6: the -1 for an unknown one would turn into a huge unsigned length. The
  // bound tested next is the whole text, so callers check their own end first.
  const size_t length = DateLength(format);
  if (at + length > t.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (!IsDigit(t[at + i])) return false;
  int yy = 0, month = 0, day = 1, hour = 0;
  switch (format) {
    case '0':
    case '1':  // MMYY
      month = Number(t, at, 2);
      yy = Number(t, at + 2, 2);
      break;
    case '2':  // MMDDYY
      month = Number(t, at, 2);
      day = Number(t, at + 2, 2);
      yy = Number(t, at + 4, 2);
      break;
    case '3':  // YYMMDD
    case '4':  // YYMMDDHH
      yy = Number(t, at, 2);
      month = Number(t, at + 2, 2);
      day = Number(t, at + 4, 2);
      if (format == '4') hour = Number(t, at + 6, 2);
      break;
    default: {  // 5 YYJJJ, 6 YYJJJHH
      yy = Number(t, at, 2);
      int julian = Number(t, at + 2, 3);
      if (format == '6') hour = Number(t, at + 5, 2);
      // Years 70 to 99 are read as 19xx and the others as 20xx, and in that span from 1970 to 2069
      // every fourth year is a leap year, 2000 included.
      const int days[] = {31, yy % 4 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (julian < 1) return false;
      // Takes off whole months: 24060 leaves 29 after January, which fits the 29 days of February,
      // and gives 2024022900. Day 366 of a common year runs on to month 13 and is rejected.
      month = 1;
      while (month <= 12 && julian > days[month - 1]) julian -= days[month++ - 1];
      if (month > 12) return false;
      day = julian;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%s%02d%02d%02d%02d", yy >= 70 ? "19" : "20", yy, month, day,
                hour);
  out = text;
  return true;
}

// Secondary data from `at` up to `end` (exclusive).
bool ReadSecondary(const std::string& t, size_t at, size_t end, Fields& fields) {
  if (at >= end) return false;
  // `from` may equal `end`, which gives an empty text, but must not pass it, or the length would
  // wrap around.
  auto rest = [&](size_t from) { return t.substr(from, end - from); };
  if (IsDigit(t[at])) {
    std::string date;
    if (at + 5 > end || !ReadDate(t, at, '5', date)) return false;
    fields.Set(HIBCField::kExpirationDate, date);
    fields.Set(HIBCField::kLot, rest(at + 5));
    return true;
  }
  if (t[at] != '$' || at + 1 >= end) return false;
  if (IsCapital(t[at + 1])) {
    fields.Set(HIBCField::kLot, rest(at + 1));
    return true;
  }
  if (t[at + 1] == '+' && at + 2 < end && IsCapital(t[at + 2])) {
    fields.Set(HIBCField::kSerial, rest(at + 2));
    return true;
  }
  if (t[at + 1] != '$') return false;
  // In $$8053251231AB the 8 announces a two-digit quantity, 05, the 3 a YYMMDD date, stored as
  // 2025123100, and AB is left as the lot. With $$+ the remainder is a serial number.
  size_t i = at + 2;
  HIBCField number = HIBCField::kLot;
  if (i < end && t[i] == '+') {
    number = HIBCField::kSerial;
    ++i;
  }
  if (i >= end || !IsDigit(t[i])) return false;
  if (t[i] == '8' || t[i] == '9') {
    const size_t digits = t[i] == '8' ? 2 : 5;
    ++i;
    if (i + digits > end) return false;
    for (size_t k = 0; k < digits; ++k)
      if (!IsDigit(t[i + k])) return false;
    fields.Set(HIBCField::kQuantity, t.substr(i, digits));
    i += digits;
  }
  if (i < end) {
    const char format = t[i];
    const int length = DateLength(format);
    if (length < 0) return false;
    // Formats 0 and 1 stay, being part of the date itself; from 2 on the digit is only a marker.
    if (format >= '2') ++i;
    if (length > 0) {
      std::string date;
      if (i + length > end || !ReadDate(t, i, format, date)) return false;
      fields.Set(HIBCField::kExpirationDate, date);
      i += length;
    }
  }
  fields.Set(number, rest(i));
  return true;
}

// `longest` leaves out the terminator, so the place at `at` needs one byte more than that.
bool PutText(CBarCodeInformation& r, int at, const std::string& text, size_t longest) {
  if (text.size() > longest) return false;
  std::memcpy(r.detail + at, text.data(), text.size());
  r.detail[at + text.size()] = 0;
  return true;
}

}  // namespace

// The names are indexed by the field's numeric value and have to stay in that order; a value
// outside the table gives an empty name.
const char* HIBCFieldName(HIBCField field) {
  static const char* const kNames[] = {
      "HIBC Flag",       "Labeler ID Code", "Product/Catalog Number",
      "Unit of Measure", "Expiration Date", "Quantity",
      "Lot Number",      "Serial Number",   "Link Character",
      "Check Digit",
  };
  const int f = static_cast<int>(field);
  return f >= 0 && f < 10 ? kNames[f] : "";
}

bool CBarCodeHIBCDecode::Interpret(CBarCodeInformation& result) const {
  // Code 128 counts its FNC1 separators in the length but leaves them out
  // of the text: the text ends at the first NUL.
  std::string t = result.DetailText(0);
  // The copy has to be taken before the detail is cleared, as the text comes from there.
  t.resize(strnlen(t.c_str(), t.size()));
  std::memset(result.detail, 0, sizeof result.detail);
  result.pairs.Clear();
  const size_t n = t.size();

  if (n < 3 || t[0] != '+') return false;
  // A "/" at the end is the check character, not the start of secondary
  // data.
  size_t slash = t.find('/', 1);
  if (slash == n - 1) slash = std::string::npos;
  int32_t kind;
  if (IsCapital(t[1]))
    kind = slash != std::string::npos ? kBarCodeHIBC : kBarCodeHIBCPrimary;
  else if (IsDigit(t[1]) || t[1] == '$')
    kind = kBarCodeHIBCSecondary;
  else
    return false;
  // For primary data 25 is the flag, 4 labeler characters, up to 18 of product, the unit of
  // measure and the check character.
  const size_t longest = kind == kBarCodeHIBCPrimary ? 25 : kind == kBarCodeHIBCSecondary ? 39 : 62;
  if (n > longest) return false;

  Fields fields;
  fields.Set(HIBCField::kFlag, "+");
  if (kind != kBarCodeHIBCSecondary) {
    // Labeler (4), product, unit of measure; then the check character or
    // "/" and the secondary data.
    const size_t productEnd = kind == kBarCodeHIBCPrimary ? n - 2 : slash - 1;
    if (productEnd < 5 || productEnd + 1 > n) return false;
    // The labeler's four and the product's characters are letters and
    // digits, the unit of measure a digit.
    for (size_t i = 2; i < productEnd; ++i)
      if (!IsCapital(t[i]) && !IsDigit(t[i])) return false;
    // In +A999XY10H the unit of measure is the 0 at index 8, the labeler A999 and the product XY1.
    // An end at 5 would mean an empty product.
    if (productEnd == 5 || !IsDigit(t[productEnd])) return false;
    fields.Set(HIBCField::kLabeler, t.substr(1, 4));
    fields.Set(HIBCField::kProduct, t.substr(5, productEnd - 5));
    fields.Set(HIBCField::kUnitOfMeasure, t.substr(productEnd, 1));
    // Only the check character is cut off here; secondary data on their own also end with a link
    // character, hence n - 2 in the other branch.
    if (kind == kBarCodeHIBC && !ReadSecondary(t, slash + 1, n - 1, fields)) return false;
  } else {
    if (n < 4 || !ReadSecondary(t, 1, n - 2, fields)) return false;
    fields.Set(HIBCField::kLink, t.substr(n - 2, 1));
  }

  // Adds up everything but the last character; one outside the Code 39 set, such as a small letter
  // from Code 128, rejects the data. For +A999XY10 the sum is 146, and 146 modulo 43 is 17, an H.
  int sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const int v = Code39Value(t[i]);
    if (v < 0) return false;
    sum += v;
  }
  result.checkComputed = static_cast<unsigned char>(kCode39Characters[sum % 43]);
  // Both characters are kept and not compared, so a mismatch does not make the call fail.
  result.checkRead = static_cast<unsigned char>(t[n - 1]);

  const auto& f = fields;
  switch (kind) {
    case kBarCodeHIBCPrimary:
      if (!PutText(result, HIBCDetail::kLabeler, f.Get(HIBCField::kLabeler), 4) ||
          !PutText(result, HIBCDetail::kProduct, f.Get(HIBCField::kProduct), 18))
        return false;
      result.detail[HIBCDetail::kUnitOfMeasure] =
          static_cast<uint8_t>(f.Get(HIBCField::kUnitOfMeasure)[0]);
      break;
    case kBarCodeHIBCSecondary: {
      // Goes by whether a serial number was set, not by its text, so an empty one still counts.
      const std::string& number = f.found[static_cast<int>(HIBCField::kSerial)]
                                      ? f.Get(HIBCField::kSerial)
                                      : f.Get(HIBCField::kLot);
      if (!PutText(result, HIBCDetail::kQuantity, f.Get(HIBCField::kQuantity), 5) ||
          !PutText(result, HIBCDetail::kExpirationDate, f.Get(HIBCField::kExpirationDate), 10) ||
          !PutText(result, HIBCDetail::kLotOrSerial, number, 18))
        return false;
      result.detail[HIBCDetail::kLink] = static_cast<uint8_t>(f.Get(HIBCField::kLink)[0]);
      break;
    }
    default: {
      // Pairs follow the order in which the fields were found, with the flag first.
      for (int i = 0; i < f.count; ++i) {
        CBarCodeNVPair pair;
        pair.Set(HIBCFieldName(f.order[i]), f.value[static_cast<int>(f.order[i])].c_str());
        if (!result.pairs.Add(pair)) return false;
      }
      // Shows the character read and then the computed one, such as H [H].
      const std::string check =
          std::string(1, t[n - 1]) + " [" + static_cast<char>(result.checkComputed) + "]";
      CBarCodeNVPair pair;
      pair.Set(HIBCFieldName(HIBCField::kCheck), check.c_str());
      if (!result.pairs.Add(pair)) return false;
    }
  }
  result.kind = kind;
  return true;
}

bool CBarCodeHIBC39::DecodeData(CBarCodeInformation& result) {
  // The order matters: Interpret works on the text that the first call puts into the result, and
  // is skipped when that call fails.
  return DecodeCharacters(result, false) && Interpret(result);
}

bool CBarCodeHIBC128::DecodeData(CBarCodeInformation& result) {
  // The class name is needed, as a plain DecodeData would call this same method again without end.
  return CBarCodeCD128::DecodeData(result) && Interpret(result);
}
