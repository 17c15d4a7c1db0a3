#pragma once
// One decoded bar code symbol and the codes of the symbol kinds.

#include <cstdint>
#include <string>

#include "foundation/TVDArray.h"

// Kind code stored in every result; 0 means no kind (a fresh record).
enum BarCodeKind : int32_t {
  kBarCodeNone = 0,
  kBarCodeEAN13 = 1,
  kBarCodeEAN8 = 2,
  kBarCodeGS1 = 3,
  kBarCodeISBN = 4,
  kBarCodeITF14 = 5,
  kBarCodeJAN = 6,
  kBarCodeUPCA = 7,
  kBarCodeUPCE = 8,
  kBarCodeInterleaved2of5 = 9,
  kBarCodeStandard2of5 = 10,
  kBarCodeCode128 = 11,
  kBarCodeITF16 = 12,
  kBarCodeCode39 = 13,
  kBarCodeCode32 = 14,
  kBarCodePZN = 15,
  kBarCodeMSI = 16,
  kBarCodeHIBC = 17,
  kBarCodeHIBCPrimary = 18,
  kBarCodeHIBCSecondary = 19,
  kBarCodeCodabar = 20,
  kBarCodePharmacode = 21,
  kBarCodeDataMatrix = 22,
  kBarCodeCode39FullASCII = 23,
};

inline constexpr int32_t kBarCodeFirstKind = 1;
inline constexpr int32_t kBarCodeLastKind = 23;

// The English display name of a kind ("EAN-13", "UPC-E", ...), the name the
// tools palette translates and registers for its popup; null for codes
// outside 1 to 23.
const char* BarCodeKindName(int32_t kind);

// One named value of a decoded symbol.
struct CBarCodeNVPair {
  char name[128] = {};
  char value[128] = {};

  // Copies both texts, cut to fit their fields (always terminated).
  void Set(const char* newName, const char* newValue);
};

class CBarCodeInformation {
 public:
  static constexpr int kSymbolCapacity = 256;
  static constexpr int kDetailBytes = 256;
  static constexpr int kDetailIntegers = kDetailBytes / 4;

  bool success = false;
  double gain = 0;            // bar width correction (pixels, or the user's unit once stored)
  int32_t magnification = 0;  // percent of a 0.013 inch module
  double minModuleWidth = 0;
  double maxModuleWidth = 0;
  double averageModuleWidth = 0;
  int32_t kind = kBarCodeNone;
  CTVDArray<CBarCodeNVPair> pairs;
  int32_t checkRead = -1;
  int32_t checkRead2 = -1;
  int32_t checkComputed = -1;
  int32_t checkComputed2 = -1;
  int32_t symbolCount = 0;
  int32_t symbols[kSymbolCapacity] = {};
  uint8_t detail[kDetailBytes] = {};

  // The detail block read and written as 32-bit integers (the layout of the
  // EAN and UPC family). Indices outside the block read 0 and write nothing.
  int32_t DetailInteger(int index) const;
  void SetDetailInteger(int index, int32_t value);
  // A text in the detail block as most linear kinds store it: its length as
  // a 32-bit integer at byte `offset`, its characters from `offset` + 4,
  // followed by a NUL while room is left. Characters that do not fit are
  // left out; the stored length is `length` as given.
  void SetDetailText(int offset, const char* text, int32_t length);
  // The text stored so, its length bounded by the block.
  std::string DetailText(int offset) const;

  // True when a check character read differs from the one computed from
  // the data (the symbol is shown, marked, but its data are not to be
  // trusted).
  bool CheckFailed() const { return checkRead != checkComputed || checkRead2 != checkComputed2; }

  CBarCodeInformation() = default;
  CBarCodeInformation(const CBarCodeInformation&) = delete;
  CBarCodeInformation& operator=(const CBarCodeInformation&) = delete;

  // The copy kept in a result list: every field but the symbol values,
  // which only feed the GS1 interpretation of a fresh read. False when the
  // pairs could not be copied for want of memory.
  bool CopyForStorage(const CBarCodeInformation& from);

  // Same symbol, read the same way: flags, check characters, measurements,
  // kind, detail block and every name/value pair.
  bool SameAs(const CBarCodeInformation& other) const;
};
