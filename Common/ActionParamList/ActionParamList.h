#pragma once
// CActionParamList: an action's parameter blob and its views. The server
// sends the blob with the catalogue, with a parameter reply and with a
// changed action. The list keeps its own copy and offers numbered string
// records (the editors' menus), marked value lists (the choices of one
// setting for one page setup) and the parsed fields of marked blocks (the
// page-setup block and the device blocks, which default the step settings).
//
// Blob on the wire (little-endian): 0 first word, 2 kind (the owning
// action's type, 20 for a RIP), 4 a byte, 5 layout (3: the text holds marked
// blocks and lists), 6 reserved, 8 text length, 12 record count, 16 the text:
// NUL-terminated strings; a record ends with an empty string.
//
// The synchronisation thread replaces the blob (message 49, a parameter
// reply) while an editor reads it: every operation holds the model lock, and
// whatever leaves the list is a copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace params {

inline constexpr uint16_t kRipKind = 20;
inline constexpr uint8_t kMarkedLayout = 3;
inline constexpr size_t kBlobHeaderSize = 16;

inline constexpr const char* kPageSetupMarker = "**++**SRA_PSU_PARAMS**--**";
inline constexpr const char* kOkiMarker = "**++**SRA_OKI_PARAMS**--**";
inline constexpr const char* kMSeriesMarker = "**++**SRA_M_SERIES_PARAMS**--**";
inline constexpr const char* kLayoutMarker = "**++**LAYOUT_PARAMS**--**";
inline constexpr const char* kHammerheadMarker = "**++**SRA_HAMMERHEAD_PARAMS**--**";
inline constexpr const char* kAspenMarker = "**++**SRA_ASPEN_PARAMS**--**";
inline constexpr const char* kNxMMarker = "**++**SRA_NxM_PARAMS**--**";
inline constexpr const char* kAdharaMarker = "**++**SRA_ADHARA_PARAMS**--**";
inline constexpr const char* kOkiC941Marker = "**++**SRA_OKIC941_PARAMS**--**";

// Markers of the value lists the step editors show.
inline constexpr const char* kSeparationsList = "**++**CSS_STRINGSPEC**--**";
inline constexpr const char* kColorManagementList = "**++**COLOR_CURVE**--**";
inline constexpr const char* kTrappingList = "**++**TRAPSET_STRINGSPEC**--**";
inline constexpr const char* kImpositionList = "**++**SIMP_STRINGSPEC**--**";
inline constexpr const char* kToneCurveList = "**++**TONE_CURVE**--**";
inline constexpr const char* kCalibrationList = "**++**CALIBRATION_SET**--**";
inline constexpr const char* kIntendedPressList = "**++**INTENDEDPRESS**++**";
inline constexpr const char* kActualPressList = "**++**ACTUALPRESS**++**";
inline constexpr const char* kRotationList = "**++**ROTATE_STRINGSPEC**--**";
inline constexpr const char* kPageFeatureList = "**++**PF_SS**--**";
inline constexpr const char* kOkiC941MediaSizeList = "**++**SS_OKIC941MediaSize**--**";
inline constexpr const char* kOkiC941PaperFeedList = "**++**SS_OKIC941PaperFeed**--**";
inline constexpr const char* kOkiC941MediaTypeList = "**++**SS_OKIC941MediaType**--**";
inline constexpr const char* kOkiC941MediaWeightList = "**++**SS_OKIC941MediaWeight**--**";
inline constexpr const char* kOkiC941SpotColorList = "**++**SS_OKIC941SpotColor**--**";
inline constexpr const char* kOkiC941SpotColorUsageList = "**++**SS_OKIC941SpotColorUsage**--**";
inline constexpr const char* kOkiC941SpotColorPositionList =
    "**++**SS_OKIC941SpotColorPosition**--**";
inline constexpr const char* kOkiC941FeedEdgeList = "**++**SS_OKIC941FeedEdge**--**";
inline constexpr const char* kOkiC941OutputBinList = "**++**SS_OKIC941OutputBin**--**";
inline constexpr const char* kOkiC941ConstraintsList = "**++**SS_OKIC941Constraints**--**";
inline constexpr const char* kOkiC941DuplexEdgeList = "**++**SS_OKIC941DuplexEdge**--**";

inline constexpr const char* kNone = "(None)";
inline constexpr const char* kDisabled = "(disabled)";

// The defaults of the OKI C941 settings. They start empty and false and
// keep their values until a block sets them; a new blob does not reset them.
struct OkiC941Defaults {
  std::optional<std::string> mediaSize, mediaTray, mediaType, mediaWeight, spotColor, usageMethods,
      orderOfSuperposition, feedEdge, outputBin;
  bool duplex = false;
  std::optional<std::string> flipEdge;
  bool collate = false;
  bool enableMediaCheck = false;
  std::optional<std::string> constraints;
};

// What the block parsers have found. Texts of the page-setup block and the
// OKI block read "(None)" until parsed (page-setup position 14
// "(disabled)"); absent optional texts and zero numbers mean no value.
struct ParsedFields {
  // Page-setup positions 1 to 21 (index 0 unused); 9, 10, 16, 20 and 21 are
  // "On"/"Off", and position 15 is kept in `pageFeatureSwitch`.
  std::array<std::string, 22> pageSetup{};
  // "H % x V %" from positions 7 and 8.
  std::optional<std::string> scaling;
  // "On"/"Off"; survives a new blob.
  std::optional<std::string> pageFeatureSwitch;
  // OKI block positions 1 to 8 (index 0 unused); position 8 is also the
  // third value of the Aspen and NxM blocks.
  std::array<std::string, 9> oki{};
  // Device offsets (micrometres) and the M-Series texts.
  int32_t horizontalOffset = 0;
  int32_t verticalOffset = 0;
  std::optional<std::string> printQuality;
  std::optional<std::string> collate;
  // The layout block; lengths in micrometres.
  std::optional<std::string> mediaSizeName;
  int32_t mediaWidth = 0;
  int32_t mediaLength = 0;
  std::optional<std::string> centreOnMediaWidth;
  std::optional<std::string> centreOnMediaLength;
  int32_t topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
  OkiC941Defaults okiC941;
};

}  // namespace params

class CActionParamList {
 public:
  CActionParamList();
  CActionParamList(const CActionParamList&) = delete;
  CActionParamList& operator=(const CActionParamList&) = delete;

  // Copies a blob of which `available` bytes are readable: ignored (0) for
  // a null blob or an empty text; -20001, the list unchanged, when the text
  // it claims runs past `available`. Otherwise the old copy goes and every
  // parsed field is reset. The copy's reserved bytes are zero and its text
  // is followed by NULs.
  int SetParamBlob(const uint8_t* blob, size_t available);
  bool HasBlob() const;
  // A copy of the owned blob (empty without one).
  std::vector<uint8_t> BlobCopy() const;

  // -1 without either blob. Unless both are kind 20: 0 when the text lengths
  // agree, else -1. Two kind-20 blobs compare their texts before the last
  // page-setup marker: -1 when those lengths differ or a text has no marker,
  // 0 when equal, else the difference of the first differing bytes.
  int CompareParams(const uint8_t* other, size_t available) const;

  // ---- Numbered string records ------------------------------------------------
  int GetRecordCount() const;
  // The first string of record `n` (from 1); the cursor then points past
  // it. Empty without a blob, for n out of range or an empty text.
  std::optional<std::string> GetFirstString(int n);
  // The next string of the record GetFirstString positioned; empty for
  // another record and at the end of the record.
  std::optional<std::string> GetNextString(int n);

  // ---- Marked blocks (layout 3, at least two records) ---------------------------
  // Does nothing when `name` is the page setup already parsed; otherwise
  // the fields of the device blocks parsed before (offsets, M-Series texts,
  // layout, OKI) are reset first; the OKI C941 defaults stay.
  void ParsePageSetup(const std::string& name);
  void ParseOKIBlock(const std::string& name);
  void ParseMSeriesBlock(const std::string& name);
  void ParseLayoutBlock(const std::string& name);
  void ParseHammerheadBlock(const std::string& name);
  void ParseAspenBlock(const std::string& name);
  void ParseNxMBlock(const std::string& name);
  void ParseAdharaBlock(const std::string& name);
  void ParseOKIC941Block(const std::string& name);
  // The print quality of the M Series block of `name`, read without
  // storing anything (none when the blob has no such block).
  std::optional<std::string> MSeriesPrintQuality(const std::string& name) const;

  // ---- Marked lists -------------------------------------------------------------
  // Opens the list of `marker` for page setup `name` and returns its first
  // item; empty when there is no such list (or it has no items).
  std::optional<std::string> GetFirstListItem(const std::string& marker, const std::string& name);
  // The next item of the open list; empty when `marker` is not the open list
  // (which stays open) or at the list's end (which closes it).
  std::optional<std::string> GetNextListItem(const std::string& marker);

  // ---- Page-setup tests -----------------------------------------------------------
  // A non-empty `text` is tested in place of the parsed value.
  bool HasTrapping(const char* text = nullptr) const;
  bool IsRotated(const char* text = nullptr) const;
  bool HasImposition(const char* text = nullptr) const;
  bool HasCalibrationSet() const;
  bool HasColorManagement() const;
  bool IsNegativeOn() const;
  bool IsControlStripOn() const;
  bool IsOKIBlockValue7True() const;

  // A copy of every parsed field.
  params::ParsedFields Fields() const;
  // The page setup whose block was parsed last (empty after a new blob).
  std::string ParsedPageSetup() const;

 private:
  struct Text;
  Text BlobText() const;
  bool CanParseBlocks() const;
  // The position of the first string after the owner name of the first
  // block of `marker` that belongs to `name`; npos when none.
  size_t FindBlock(std::string_view marker, std::string_view name) const;
  void ResetFields();
  void ResetDeviceFields();
  // The `count` positional strings of the block of `marker` for `name`;
  // false when the blob has no such block.
  bool ReadBlock(const char* marker, const std::string& name, size_t count,
                 std::vector<std::string>& positions) const;
  // The same as views into the blob, positions[1] to positions[count]:
  // valid until the blob changes.
  bool ReadBlock(const char* marker, std::string_view name, size_t count,
                 std::string_view* positions) const;
  // The two device offsets, read in the block's unit.
  void SetOffsets(const std::string& h, const std::string& v, const std::string& unit);
  std::string PageSetupAt(int position, const char* replacement) const;

  // Per marker, where the block of each owner name starts (the first block
  // of a name), found in one walk of the text the first time the marker is
  // asked for; dropped with the blob.
  // (Looked up by view: a look-up makes no string.)
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using BlockOffsets = std::unordered_map<std::string, size_t, TextHash, std::equal_to<>>;
  const BlockOffsets& OffsetsOf(std::string_view marker) const;
  mutable std::unordered_map<std::string, BlockOffsets, TextHash, std::equal_to<>> blockOffsets_;

  std::vector<uint8_t> blob_;
  params::ParsedFields fields_;
  std::string parsedPageSetup_;
  size_t recordCursor_ = 0;
  int recordNumber_ = 0;
  size_t listCursor_ = 0;
  std::string openList_;
};
