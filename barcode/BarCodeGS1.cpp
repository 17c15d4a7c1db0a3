/*
 * Splits a symbol's values into application identifiers and their data and builds a separate GS1
 * result from them. A constant table gives the name and value length of each identifier; Interpret
 * walks the values once from left to right, finds the entry at the current position with Match,
 * copies the value behind it into a named pair and steps over a separator if one follows. The
 * first piece that does not fit ends the walk with false. Pairs added up to then stay in the
 * target, so its content counts only when the call returns true.
 */
#include "barcode/BarCodeGS1.h"

#include <cstring>

namespace {

// One application identifier: a fixed value length, or (fixed 0) a minimum
// and maximum; `extraDigit` when one digit (such as a decimal point
// position) follows the identifier and is not shown. Names are single-byte
// text ("\xB2" and "\xB3" are the superscript two and three).
struct ApplicationIdentifier {
  // Compared character by character. No id in the table is the start of another, so the order of
  // the entries does not affect which one is found; a new id has to keep that, since the search
  // stops at the first fit.
  const char* id;
  const char* name;
  // Zero selects the range below, so a real fixed length must be above zero.
  int fixed;
  int minimum;
  int maximum;
  // In 3102001250 the id is 310, the 2 is stepped over and the value is 001250; the pair does not
  // record the skipped digit.
  bool extraDigit;
};

constexpr ApplicationIdentifier Fixed(const char* id, const char* name, int n, bool extra = false) {
  return {id, name, n, 0, 0, extra};
}
// The 0 stored as the fixed length is what marks the entry as variable.
constexpr ApplicationIdentifier Variable(const char* id, const char* name, int minimum, int maximum,
                                         bool extra = false) {
  return {id, name, 0, minimum, maximum, extra};
}

// A hex escape takes in every hex digit after it, so the character behind "\xB2" or "\xB3" must
// not be one of 0 to 9 or A to F in either case; here it is a parenthesis or the end of the name.
constexpr ApplicationIdentifier kIdentifiers[] = {
    Fixed("00", "SSCC-18", 18),
    Fixed("01", "SSCC-14", 14),
    Fixed("02", "Number Containers", 14),
    Variable("10", "Batch Number", 1, 20),
    Fixed("11", "Production Date", 6),
    Fixed("12", "Due Date", 6),
    Fixed("13", "Packaging Date", 6),
    Fixed("15", "Sell By Date", 6),
    Fixed("17", "Expiration Date", 6),
    Fixed("20", "Product Variant", 2),
    Variable("21", "Serial Number", 1, 20),
    Variable("22", "Secondary Data", 1, 29),
    Variable("23", "Lot Number", 1, 19, true),
    Variable("240", "Additional Product Identification", 1, 30),
    Variable("241", "Customer Part Number", 1, 30),
    Variable("242", "Made-to-order Variation Number", 1, 6),
    Variable("250", "Second Serial Number", 1, 30),
    Variable("251", "Reference to Source Entity", 1, 30),
    Variable("253", "Global Document Type Identifier", 13, 30),
    Variable("254", "GLN Extension Component", 1, 20),
    Variable("30", "Quantity Each", 1, 8),
    Fixed("310", "Product Net Weight (Kg)", 6, true),
    Fixed("311", "Product Length (m)", 6, true),
    Fixed("312", "Product Width/Diameter (m)", 6, true),
    Fixed("313", "Product Depth/Thickness (m)", 6, true),
    Fixed("314", "Product Area (m\xB2)", 6, true),
    Fixed("315", "Product Volume (l)", 6, true),
    Fixed("316", "Product Volume (m\xB3)", 6, true),
    Fixed("320", "Product Net Weight (pounds)", 6, true),
    Fixed("321", "Product Length (inches)", 6, true),
    Fixed("322", "Product Length (feet)", 6, true),
    Fixed("323", "Product Length (yards)", 6, true),
    Fixed("324", "Product Width (inches)", 6, true),
    Fixed("325", "Product Width (feet)", 6, true),
    Fixed("326", "Product Width (yards)", 6, true),
    Fixed("327", "Product Depth (inches)", 6, true),
    Fixed("328", "Product Depth (feet)", 6, true),
    Fixed("329", "Product Depth (yards)", 6, true),
    Fixed("330", "Container Gross Weight (kg)", 6, true),
    Fixed("331", "Container Length (m)", 6, true),
    Fixed("332", "Container Width (m)", 6, true),
    Fixed("333", "Container Depth (m)", 6, true),
    Fixed("334", "Container Area (m\xB2)", 6, true),
    Fixed("335", "Container Gross Volume (l)", 6, true),
    Fixed("336", "Container Gross Volume (m\xB3)", 6, true),
    Fixed("337", "KG per m\xB2", 6, true),
    Fixed("340", "Container Gross Weight (pounds)", 6, true),
    Fixed("341", "Container Length (inches)", 6, true),
    Fixed("342", "Container Length (feet)", 6, true),
    Fixed("343", "Container Length (yards)", 6, true),
    Fixed("344", "Container Width (inches)", 6, true),
    Fixed("345", "Container Width (feet)", 6, true),
    Fixed("346", "Container Width (yards)", 6, true),
    Fixed("347", "Container Depth (inches)", 6, true),
    Fixed("348", "Container Depth (feet)", 6, true),
    Fixed("349", "Container Depth (yards)", 6, true),
    Fixed("350", "Product Area (square inches)", 6, true),
    Fixed("351", "Product Area (square feet)", 6, true),
    Fixed("352", "Product Area (square yards)", 6, true),
    Fixed("353", "Container Area (square inches)", 6, true),
    Fixed("354", "Container Area (square feet)", 6, true),
    Fixed("355", "Container Area (square yards)", 6, true),
    Fixed("356", "Net Weight (troy ounces)", 6, true),
    Fixed("357", "Net Weight/Volume (ounces)", 6, true),
    Fixed("360", "Product Volume (quarts)", 6, true),
    Fixed("361", "Product Volume (gallons)", 6, true),
    Fixed("362", "Container Gross Volume (quarts)", 6, true),
    Fixed("363", "Container Gross Volume (gallons)", 6, true),
    Fixed("364", "Product Volume (cubic inches)", 6, true),
    Fixed("365", "Product Volume (cubic feet)", 6, true),
    Fixed("366", "Product Volume (cubic yards)", 6, true),
    Fixed("367", "Container Gross Volume (cubic inches)", 6, true),
    Fixed("368", "Container Gross Volume (cubic feet)", 6, true),
    Fixed("369", "Container Gross Volume (cubic yards)", 6, true),
    Variable("37", "Number Units Contained", 1, 8),
    Variable("390", "Amount Payable (local currency)", 1, 15, true),
    Variable("391", "Amount Payable (ISO currency code)", 4, 18, true),
    Variable("392", "Amount Payable Per Single Item (local currency)", 1, 15, true),
    Variable("393", "Amount Payable Per Single Item (ISO currency code)", 4, 18, true),
    Variable("400", "Customer Purchase Order Number", 1, 30),
    Variable("401", "Consignment Number", 1, 30),
    Fixed("402", "Bill of Lading Number", 17),
    Variable("403", "Routing Code", 1, 30),
    Fixed("410", "Deliver to Location Code", 13),
    Fixed("411", "Invoice Location Code", 13),
    Fixed("412", "Purchase from Location Code", 13),
    Fixed("413", "Forward to Location Code", 13),
    Fixed("414", "Identification of Physical Location", 13),
    Fixed("415", "Location of Invoicing Party", 13),
    Variable("420", "Deliver to Postal Code (SPA)", 1, 20),
    Variable("421", "Deliver to Postal Code (MPA)", 4, 12),
    Fixed("422", "Country of Origin", 3),
    Variable("423", "Country of Initial Processing", 3, 15),
    Fixed("424", "Country of Processing", 3),
    Fixed("425", "Country of Disassembly", 3),
    Fixed("426", "Country of Full Process Chain", 3),
    Fixed("7001", "NATO Stock Number", 13),
    Variable("7002", "UN/ECE Meat Carcasses and Cuts Classification", 1, 30),
    Variable("7030", "Processor Approval", 3, 30),
    Variable("7031", "Processor Approval", 3, 30),
    Variable("7032", "Processor Approval", 3, 30),
    Variable("7033", "Processor Approval", 3, 30),
    Variable("7034", "Processor Approval", 3, 30),
    Variable("7035", "Processor Approval", 3, 30),
    Variable("7036", "Processor Approval", 3, 30),
    Variable("7037", "Processor Approval", 3, 30),
    Variable("7038", "Processor Approval", 3, 30),
    Variable("7039", "Processor Approval", 3, 30),
    Fixed("8001", "Roll Products - Width, Length, Core Diameter", 14),
    Variable("8002", "Mobile Phone Identifier", 1, 20),
    Variable("8003", "Global Returnable Asset Identifier", 15, 30),
    Variable("8004", "Global Individual Asset Identifier", 1, 30),
    Fixed("8005", "Price Per Unit of Measure", 6),
    Fixed("8006", "Identification of Components of Item", 18),
    Variable("8007", "International Bank Account Number", 1, 30),
    Variable("8008", "Date/Time of Production", 9, 12),
    Fixed("8018", "Global Service Relation Number", 18),
    Variable("8020", "Payment Slip Reference Number", 1, 25),
    Fixed("8100", "Coupon Extend Code: Number System and Offer", 6),
    Fixed("8101", "Coupon Extend Code: Number System, Offer, End of Offer", 10),
    Fixed("8102", "Coupon Extend Code: Number System preceded by 0", 2),
    Variable("90", "Mutually Agreed between Trading Partners", 1, 30),
    Variable("91", "Internal Company Codes", 1, 30),
    Variable("92", "Internal Company Codes", 1, 30),
    Variable("93", "Internal Company Codes", 1, 30),
    Variable("94", "Internal Company Codes", 1, 30),
    Variable("95", "Internal Company Carrieres", 1, 30),
    Variable("96", "Internal Company Carrieres", 1, 30),
    Variable("97", "Internal Company Codes", 1, 30),
    Variable("98", "Internal Company Codes", 1, 30),
    Variable("99", "Internal Company Codes", 1, 30),
};
// Has to change together with the table; it stops the build when a row is lost or added unnoticed.
static_assert(sizeof kIdentifiers / sizeof kIdentifiers[0] == 131);

// The longest value the table allows has 30 characters, so the checks against this limit matter
// only for longer entries added later.
constexpr int kLongestValue = 128;  // a pair's value field, terminator included

// Characters are 0 or above, so the sign alone tells a separator from data.
bool IsFNC1(int32_t value) {
  return value < 0;
}

// `count` is the number of values left, not the length of the symbol; ids longer than that are
// passed over, so nothing behind the data is read. A separator equals no digit, so two in a row
// find no entry and the data are rejected.
const ApplicationIdentifier* Match(const int32_t* values, int count) {
  for (const ApplicationIdentifier& ai : kIdentifiers) {
    const int length = static_cast<int>(std::strlen(ai.id));
    if (length > count) continue;
    bool same = true;
    for (int i = 0; i < length && same; ++i) same = values[i] == ai.id[i];
    if (same) return &ai;
  }
  return nullptr;
}

}  // namespace

// For FNC1 17251231 10AB (13 values) the walk starts at 1, finds 17 and takes the six values from
// 3 as 251231. At 9 there is no separator, which a fixed length permits, so 10 is matched next and
// AB runs up to the end of the data at 13: two pairs.
bool CBarCodeGS1Interpreter::Interpret(const CBarCodeInformation& source,
                                       CBarCodeInformation& target) const {
  const int count = source.symbolCount;
  // Has to come before the look at the first value, which does not exist when the count is zero.
  if (count <= 0 || count > CBarCodeInformation::kSymbolCapacity) return false;
  const int32_t* v = source.symbols;
  // GS1 data open with FNC1: a GS1-128 symbol's first value after its start
  // character, a GS1 DataMatrix symbol's first codeword. Plain data whose
  // digits happen to spell application identifiers are no GS1 data.
  if (!IsFNC1(v[0])) return false;
  int pos = 1;
  // Pairs left from earlier use would otherwise pass the test for an empty result at the end.
  target.pairs.Clear();
  while (pos < count) {
    const ApplicationIdentifier* ai = Match(v + pos, count - pos);
    if (ai == nullptr) return false;
    // Moves to the first character of the value. The extra digit may lie beyond the data, hence
    // the test that follows before anything more is read.
    pos += static_cast<int>(std::strlen(ai->id)) + (ai->extraDigit ? 1 : 0);
    if (pos > count) return false;

    int length;
    if (ai->fixed != 0) {
      // Compared with what is left, so a value cut short by the end of the data is rejected and
      // not read past it.
      if (ai->fixed > count - pos || ai->fixed >= kLongestValue) return false;
      length = ai->fixed;
    } else {
      if (ai->minimum > count - pos || ai->minimum >= kLongestValue) return false;
      // The first `minimum` values are taken unseen; a separator among them is caught by the copy
      // loop below. From there the value grows until the maximum, a separator or the end of the
      // data.
      length = ai->minimum;
      while (length < ai->maximum && pos + length < count && !IsFNC1(v[pos + length])) ++length;
      if (length >= kLongestValue) return false;
    }
    // The zero fill supplies the terminator, as at most 127 characters are copied.
    char value[kLongestValue] = {};
    for (int i = 0; i < length; ++i) {
      // A separator inside a value, or a value that is no character, is not
      // GS1 data.
      if (v[pos + i] < 0 || v[pos + i] > 255) return false;
      value[i] = static_cast<char>(v[pos + i]);
    }
    pos += length;
    CBarCodeNVPair pair;
    pair.Set(ai->name, value);
    // A pair that cannot be added fails the whole reading, so a result is not returned with fields
    // missing.
    if (!target.pairs.Add(pair)) return false;

    if (pos < count) {
      // One separator is accepted after a fixed value too, though not required. A batch number of
      // 21 characters stops at its maximum of 20 with a character next, and so is rejected here. A
      // separator as the last value just ends the walk.
      if (IsFNC1(v[pos]))
        ++pos;
      else if (ai->fixed == 0)
        return false;  // a variable value must end with FNC1 or with the data
    }
  }
  // FNC1 alone holds no field.
  if (target.pairs.GetCount() == 0) return false;
  // Set only after the whole symbol has been split, so a failed call does not mark the target as a
  // successful GS1 result.
  target.kind = kBarCodeGS1;
  target.success = true;
  target.gain = source.gain;
  target.magnification = source.magnification;
  target.minModuleWidth = source.minModuleWidth;
  target.maxModuleWidth = source.maxModuleWidth;
  target.averageModuleWidth = source.averageModuleWidth;
  return true;
}
