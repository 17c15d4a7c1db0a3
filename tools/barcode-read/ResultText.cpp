/*
 * Turns a decoded result back into printable text by reading the detail block, whose layout
 * depends on the kind of symbol. One switch picks the layout: kinds made only of digits collect
 * them and leave the switch, so that the check digit is added at the common end, while the other
 * kinds return their text directly. Small helpers read bytes, integers and strings at given
 * offsets. A second switch yields the few extra fields that some kinds have.
 */
#include "ResultText.h"

#include <cstring>

#include "barcode/BarCodeHIBC.h"

namespace {

// A value outside 0..9 shows as "-", so an unread digit still takes up its place in the text.
std::string Digit(int32_t value) {
  return value >= 0 && value <= 9 ? std::string(1, static_cast<char>('0' + value)) : "-";
}

// Stops at the end of the detail block whatever `count` says; a count of 0 or less gives an empty
// text.
std::string DetailBytes(const CBarCodeInformation& r, int from, int count) {
  std::string text;
  for (int i = from; i < from + count && i < CBarCodeInformation::kDetailBytes; ++i)
    text += Digit(r.detail[i]);
  return text;
}

// Takes a byte offset, like the other helpers, while DetailInteger takes an index: offset 4 is
// integer 1.
int32_t DetailInt(const CBarCodeInformation& r, int byteOffset) {
  return r.DetailInteger(byteOffset / 4);
}

// A NUL-terminated field of the detail block, and a single character.
std::string DetailString(const CBarCodeInformation& r, int at) {
  const char* chars = reinterpret_cast<const char*>(r.detail + at);
  return std::string(chars, strnlen(chars, CBarCodeInformation::kDetailBytes - at));
}
// A zero byte means the field is absent; the empty string then makes HIBCPair drop the name as
// well.
std::string DetailChar(const CBarCodeInformation& r, int at) {
  return r.detail[at] ? std::string(1, static_cast<char>(r.detail[at])) : std::string();
}
// "(name)value" of a HIBC field; nothing for an empty value.
std::string HIBCPair(HIBCField field, const std::string& value) {
  return value.empty() ? std::string() : "(" + std::string(HIBCFieldName(field)) + ")" + value;
}

}  // namespace

std::string ResultText(const CBarCodeInformation& r) {
  std::string text;
  // Both ends are included, and a range whose end lies before its start adds nothing. EAN-13 takes
  // integers 0 to 11, twelve digits, and the check digit makes thirteen.
  auto digits = [&](int from, int to) {
    for (int i = from; i <= to; ++i) text += Digit(r.DetailInteger(i));
  };
  switch (r.kind) {
    case kBarCodeEAN13:
    case kBarCodeISBN:
    case kBarCodeJAN:
      digits(0, 11);
      break;
    case kBarCodeUPCA:
      digits(1, 11);
      break;
    case kBarCodeEAN8:
      digits(0, 6);
      break;
    case kBarCodeUPCE: {
      // Number system and the six symbol digits: the manufacturer and
      // product digits, then the sixth digit when it is not a product digit.
      text += Digit(r.DetailInteger(1));
      // m and p count the manufacturer digits, stored from integer 3, and the product digits,
      // stored from integer 9. With m = 2, p = 3 and 0 in integer 0, the text is 1 + 2 + 3 + 1
      // digits and then the check digit. Counts outside their range add no digits.
      const int m = r.DetailInteger(2), p = r.DetailInteger(8);
      if (m >= 0 && m <= 5) digits(3, 2 + m);
      if (p >= 0 && p <= 3) digits(9, 8 + p);
      if (r.DetailInteger(0) <= 4) text += Digit(r.DetailInteger(0));
      break;
    }
    case kBarCodeITF14:
      digits(0, 12);
      break;
    case kBarCodeITF16:
      text = DetailBytes(r, 0, 15);
      break;
    case kBarCodeCode39:
    case kBarCodeCode39FullASCII:
    case kBarCodeInterleaved2of5:
    case kBarCodeStandard2of5:
      return r.DetailText(0);
    case kBarCodeCode128: {
      // The stored length counts the FNC1 separators, which the text leaves
      // out.
      text = r.DetailText(0);
      while (!text.empty() && text.back() == 0) text.pop_back();
      return text;
    }
    case kBarCodePZN:
    case kBarCodeCode32:
      return r.DetailText(0) + r.DetailText(16);
    case kBarCodeCodabar: {
      // Start and stop characters are bytes 0 and 1, the count is the integer at byte 4 and the
      // data begin at byte 8. The loop also ends at the end of the block.
      const int32_t count = DetailInt(r, 4);
      text.push_back(static_cast<char>(r.detail[0]));
      for (int i = 0; i < count && 8 + i < CBarCodeInformation::kDetailBytes; ++i)
        text.push_back(static_cast<char>(r.detail[8 + i]));
      text.push_back(static_cast<char>(r.detail[1]));
      return text;
    }
    case kBarCodeMSI:
      // The digit count is the integer at byte 0, with one byte per digit from byte 4.
      return DetailBytes(r, 4, DetailInt(r, 0));
    case kBarCodePharmacode:
      return std::to_string(DetailInt(r, 0));
    case kBarCodeDataMatrix:
      return r.DetailText(0);
    case kBarCodeGS1:
    case kBarCodeHIBC:
      for (const CBarCodeNVPair& pair : r.pairs)
        text += std::string("(") + pair.name + ")" + pair.value;
      return text;
    case kBarCodeHIBCPrimary:
      return HIBCPair(HIBCField::kLabeler, DetailString(r, HIBCDetail::kLabeler)) +
             HIBCPair(HIBCField::kProduct, DetailString(r, HIBCDetail::kProduct)) +
             HIBCPair(HIBCField::kUnitOfMeasure, DetailChar(r, HIBCDetail::kUnitOfMeasure));
    case kBarCodeHIBCSecondary:
      return HIBCPair(HIBCField::kQuantity, DetailString(r, HIBCDetail::kQuantity)) +
             HIBCPair(HIBCField::kExpirationDate, DetailString(r, HIBCDetail::kExpirationDate)) +
             HIBCPair(HIBCField::kLot, DetailString(r, HIBCDetail::kLotOrSerial)) +
             HIBCPair(HIBCField::kLink, DetailChar(r, HIBCDetail::kLink));
    // Returns at once, so no check digit follows the "-".
    default:
      return "-";
  }
  // The digit kinds end with the check digit as read.
  return text + Digit(r.checkRead);
}

std::string ResultDetail(const CBarCodeInformation& r) {
  switch (r.kind) {
    case kBarCodeCode128:
      return "values " + std::to_string(DetailInt(r, 0));
    case kBarCodeCodabar:
      return std::string("start ") + static_cast<char>(r.detail[0]) + " stop " +
             static_cast<char>(r.detail[1]);
    case kBarCodePharmacode:
      return "reversed " + std::to_string(DetailInt(r, 4));
    default:
      return {};
  }
}
