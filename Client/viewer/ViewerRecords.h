#pragma once
// The records of the Viewer's remote-control commands as the Client writes
// them: a marker word 255 first, integers in this machine's byte order, texts
// copied with their NUL into fields of fixed width (the rest of a field
// zero). A text longer than its field is refused, never cut: the builder
// answers nothing and nothing is sent. Commands without a record carry the
// four filler bytes DE AD BE EF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewerrecords {

using Record = std::vector<uint8_t>;

inline constexpr int32_t kMarker = 255;
inline constexpr int32_t kProtocolVersion = 0x56570006;

inline constexpr size_t kVersionSize = 8;
inline constexpr size_t kHandshakeSize = 24;
inline constexpr size_t kCreateSize = 716;
inline constexpr size_t kOptionSize = 280;
inline constexpr size_t kUnitSize = 8;
inline constexpr size_t kAddPageSize = 136;

// Field widths, the NUL included.
inline constexpr size_t kNameField = 64;
inline constexpr size_t kFolderField = 256;
inline constexpr size_t kPatternField = 130;
inline constexpr size_t kOptionNameField = 16;
inline constexpr size_t kOptionTextField = 256;
inline constexpr size_t kPagePathField = 131;

// Whether a text fits a field of `field` bytes with its NUL.
inline bool Fits(const std::string& text, size_t field) {
  return text.size() < field;
}

Record Filler();
Record VersionRecord(int32_t version = kProtocolVersion);
struct HandshakeWords {
  int32_t protocolWord = 0;
  int32_t accessCode = 0;
  int32_t sessionWord = 0;
  int32_t clientRole = 0;
};
Record HandshakeRecord(const HandshakeWords& words);

struct CreateRequest {
  std::string name{};
  std::string folder{};
  std::string secondFolder{};
  bool temporary = true;
  bool makePageBuffer = false;
  bool makeTIFF = false;
  bool makeRAS = false;
  bool makeLEN = false;
  bool makePDI = false;
  std::string pattern{};
};
std::optional<Record> CreateRecord(const CreateRequest& request);

enum class OptionType : int32_t { kInteger = 2, kText = 4 };
using OptionRecord = std::array<uint8_t, kOptionSize>;
std::optional<OptionRecord> IntegerOption(const std::string& name, int32_t value);
std::optional<OptionRecord> TextOption(const std::string& name, const std::string& text);

struct UnitCodes {
  uint8_t length = 0;
  uint8_t resolution = 0;
  uint8_t screenRuling = 0;
  uint8_t fourth = 0;
};
Record UnitRecord(const UnitCodes& codes);

std::optional<Record> AddPageRecord(const std::string& path, bool firstPage);
// ALRT and LCOL: the text and its NUL.
Record TextRecord(const std::string& text);

// Writes the marker into a caller's record of at least four bytes.
void PutMarker(uint8_t* record);

}  // namespace viewerrecords
