#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "barcode/BarCodeHIBC.h"

namespace {

// A result holding a plain symbol text as the Code 39 and Code 128 decoders
// leave it: the length, then the characters.
void HoldHibcText(CBarCodeInformation& r, const std::string& text) {
  r.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
}

std::string Field(const CBarCodeInformation& r, int at) {
  return reinterpret_cast<const char*>(r.detail + at);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// Texts as ZXingReader reads zint's HIBC_39 symbols, the last character
// being zint's check character.
TEST(HIBC, SecondaryDataInEveryDateFormat) {
  struct Case {
    const char* text;
    const char* quantity;
    const char* date;
    const char* number;  // lot or serial
  };
  const Case cases[] = {
      {"+$$0525LOT123XT", "", "2025050100", "LOT123"},
      {"+$$1228LOTXO", "", "2028120100", "LOT"},
      {"+$$2123125LOTXR", "", "2025123100", "LOT"},
      {"+$$3251231LOT7XZ", "", "2025123100", "LOT7"},
      {"+$$425123114LOTXY", "", "2025123114", "LOT"},
      {"+$$599060LOTX/", "", "1999030100", "LOT"},    // 1999: February has 28 days
      {"+$$62406023LOTXY", "", "2024022923", "LOT"},  // 2024: the 60th day is 29 February
      {"+$$7LOT9XR", "", "", "LOT9"},
      {"+$$8123251231LOTX$", "12", "2025123100", "LOT"},
      {"+$$+912345599060SER1XF", "12345", "1999030100", "SER1"},
      {"+$LOT-45XH", "", "", "LOT-45"},
      {"+$+SER7XF", "", "", "SER7"},
      {"+25060LOTAX%", "", "2025030100", "LOTA"},
  };
  for (const Case& c : cases) {
    CBarCodeInformation r;
    HoldHibcText(r, c.text);
    ASSERT_TRUE(CBarCodeHIBCDecode().Interpret(r)) << c.text;
    EXPECT_EQ(r.kind, kBarCodeHIBCSecondary) << c.text;
    EXPECT_EQ(Field(r, HIBCDetail::kQuantity), c.quantity) << c.text;
    EXPECT_EQ(Field(r, HIBCDetail::kExpirationDate), c.date) << c.text;
    EXPECT_EQ(Field(r, HIBCDetail::kLotOrSerial), c.number) << c.text;
    EXPECT_EQ(r.detail[HIBCDetail::kLink], 'X') << c.text;
    const char last = c.text[std::strlen(c.text) - 1];
    EXPECT_EQ(r.checkRead, last) << c.text;
    EXPECT_EQ(r.checkComputed, last) << c.text;
    EXPECT_EQ(r.pairs.GetCount(), 0) << c.text;
  }
}

TEST(HIBC, PrimaryAloneAndJoinedToSecondary) {
  CBarCodeInformation primary;
  HoldHibcText(primary, "+A123BJC5D6E71G");
  ASSERT_TRUE(CBarCodeHIBCDecode().Interpret(primary));
  EXPECT_EQ(primary.kind, kBarCodeHIBCPrimary);
  EXPECT_EQ(Field(primary, HIBCDetail::kLabeler), "A123");
  EXPECT_EQ(Field(primary, HIBCDetail::kProduct), "BJC5D6E7");
  EXPECT_EQ(primary.detail[HIBCDetail::kUnitOfMeasure], '1');
  EXPECT_EQ(primary.checkRead, 'G');
  EXPECT_EQ(primary.checkComputed, 'G');
  EXPECT_EQ(primary.pairs.GetCount(), 0);

  // Primary data whose check character is "/".
  CBarCodeInformation slash;
  HoldHibcText(slash, "+N2G2B00FF1/");
  ASSERT_TRUE(CBarCodeHIBCDecode().Interpret(slash));
  EXPECT_EQ(slash.kind, kBarCodeHIBCPrimary);
  EXPECT_EQ(Field(slash, HIBCDetail::kProduct), "B00FF");
  EXPECT_EQ(slash.checkRead, '/');
  EXPECT_EQ(slash.checkComputed, '/');

  CBarCodeInformation joined;
  HoldHibcText(joined, "+A123BJC5D6E71/$$3251231LOTA");
  ASSERT_TRUE(CBarCodeHIBCDecode().Interpret(joined));
  EXPECT_EQ(joined.kind, kBarCodeHIBC);
  Pairs pairs;
  for (const CBarCodeNVPair& p : joined.pairs) pairs.emplace_back(p.name, p.value);
  EXPECT_EQ(pairs, (Pairs{{"HIBC Flag", "+"},
                          {"Labeler ID Code", "A123"},
                          {"Product/Catalog Number", "BJC5D6E7"},
                          {"Unit of Measure", "1"},
                          {"Expiration Date", "2025123100"},
                          {"Lot Number", "LOT"},
                          {"Check Digit", "A [A]"}}));
  for (int i = 0; i < CBarCodeInformation::kDetailBytes; ++i) ASSERT_EQ(joined.detail[i], 0);

  // A wrong check character is reported, not refused.
  CBarCodeInformation wrong;
  HoldHibcText(wrong, "+A99912345/$$52515412345Q");
  ASSERT_TRUE(CBarCodeHIBCDecode().Interpret(wrong));
  EXPECT_EQ(wrong.checkRead, 'Q');
  EXPECT_EQ(wrong.checkComputed, 'X');
  EXPECT_STREQ(wrong.pairs[wrong.pairs.GetCount() - 1].value, "Q [X]");
}

TEST(HIBC, TextsThatAreNotHIBC) {
  const char* const texts[] = {
      "",
      "A123BJC5D6E71G",              // no leading "+"
      "+a123BJC5D6E71G",             // a lower-case second character
      "+*123",                       // neither letter, digit nor "$"
      "+A123BJC5D6E78901234567890",  // primary data longer than 25 characters
      "+$$525366LOTX ",              // day 366 of a year of 365 days
      "+$$3251301LOTXQ",             // month 13
      "+$$X",                        // "$$" without a digit
      "+$LOT1234567890123456789X",   // a lot number longer than its field
      "+A123/$$7LOT",                // no unit of measure before "/"
      "+EF%P6+Z",                    // a labeler with "%", a unit of measure "+"
      "+A12-B1X",                    // a product number with "-"
  };
  for (const char* text : texts) {
    CBarCodeInformation r;
    HoldHibcText(r, text);
    EXPECT_FALSE(CBarCodeHIBCDecode().Interpret(r)) << text;
  }
}
