// Texts of the information panel's file rows.

#include "app/FileInformation.h"

#include <algorithm>
#include <array>

#include "foundation/LocalNumbers.h"
#include "foundation/Translate.h"

namespace {

// Codes 2 to 27.
constexpr std::array<const char*, 26> kCompressionNames = {
    "Mixed",    "PGB",     "RAS",      "CCITTRLE", "CCITT G3", "CCITT G4",    "LZW",
    "JPEG (O)", "JPEG",    "NeXT",     "CCITTRLW", "PackBits", "Thunderscan", "PixarFilm",
    "PixarLog", "Deflate", "DeflateA", "DCS",      "JBIG",     "SGILOG",      "SGILOG24",
    "LEN(2)",   "LEN(1)",  "LEN(2F)",  "LEN(1F)",  "PDI"};

// Binary units: 1024 bytes to the KB and 1024 KB to the MB.
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;
// Compared with the rounded KiB count, so 1,023,487 bytes still reads 999 KB, while one byte more
// rounds to 1000 and switches to MB, at about 0.98.
constexpr int64_t kLargestKiBShown = 999;

}  // namespace

std::string CompressionName(int32_t code) {
  // This test also guards the array: code 2 maps to index 0 and code 27 to index 25, the last
  // entry.
  if (code < 2 || code > 27) return TranslateText("Unknown");
  return TranslateText(kCompressionNames[static_cast<size_t>(code - 2)]);
}

std::string FormatFileSize(int64_t bytes, int32_t compression) {
  char number[kLocalNumberTextSize] = {};
  std::string text;
  // Sizes are 64-bit throughout; a negative size never reaches here.
  const int64_t kib = (std::max<int64_t>(bytes, 0) + kKiB / 2) / kKiB;
  if (kib <= kLargestKiBShown) {
    FormatInteger(number, static_cast<int32_t>(kib));
    text = std::string(number) + TranslateText(" KB");
  } else {
    // Divides the raw byte count, not the rounded KiB, so the value is rounded once only.
    FormatReal1(number, static_cast<double>(bytes) / static_cast<double>(kMiB));
    text = std::string(number) + TranslateText(" MB");
  }
  if (compression != 1) text += ", " + CompressionName(compression);
  return text;
}

SFileInfo FormatFileInformation(int64_t bytes, int32_t compression, uint64_t date, bool infoTabs) {
  SFileInfo info;
  info.infoTabs = infoTabs;
  // Zero is a real size and gets its row; only a negative size leaves label and value empty.
  if (bytes >= 0) {
    info.sizeLabel = TranslateText("File Size");
    info.sizeValue = FormatFileSize(bytes, compression);
  }
  if (date != 0) {
    char text[128] = {};
    // The formatter is given 32-bit seconds; a later date stops at the maximum instead of wrapping
    // round to an early one.
    const auto seconds = static_cast<uint32_t>(std::min<uint64_t>(date, UINT32_MAX));
    FormatDateTime(text, sizeof text, seconds, true);
    info.dateLabel = TranslateText("File Date");
    info.dateValue = text;
  }
  return info;
}
