#pragma once
// CParamBlock: a step's device settings kept as 14 texts and exchanged with
// the server as one JSON object (inside the workflow record), the OKI
// printer settings that the RIP editor's settings sheet fills.
//
// The views CHotFolderParams, CExportPathParam and CTicketNotesParam read and
// write three parts of a step's parameter area that are not plain fields:
// the root step's hot-folder settings, the export path (action type 13) and
// the print-job-ticket notes (type 23). A view writes through to the area it
// was made on and owns nothing.

#include <array>
#include <cstdint>
#include <string>

#include "Common/StepParams/StepParams.h"

class CParamBlock {
 public:
  static constexpr int kFieldCount = 14;
  enum Field : int {
    kMediaSize,
    kMediaTray,
    kMediaType,
    kMediaWeight,
    kSpotColor,
    kUsageMethods,
    kOrderOfSuperposition,
    kFeedEdge,
    kOutputBin,
    kDuplex,
    kFlipEdge,
    kCollate,
    kEnableMediaCheck,
    kConstraints,
  };
  // The JSON key of each field, in field order.
  static const char* Key(int field);

  CParamBlock() { Reset(); }
  // Empty texts, and "unset" for duplex, collate and media check.
  void Reset();
  bool operator==(const CParamBlock& other) const { return fields_ == other.fields_; }
  bool operator!=(const CParamBlock& other) const { return !(*this == other); }

  const std::string& Get(int field) const { return fields_[static_cast<size_t>(field)]; }
  void Set(int field, const std::string& value) { fields_[static_cast<size_t>(field)] = value; }

  // One unformatted JSON object with the 14 keys in field order, each a
  // string.
  std::string ToJson() const;
  // Each of the 14 keys present takes its member's text (a member that is
  // not a string empties the field); absent keys keep their fields. A text
  // that is not a JSON object changes nothing (false).
  bool FromJson(const char* text);

 private:
  std::array<std::string, kFieldCount> fields_;
};

// The root step's hot-folder settings: in the first part the kinds and texts
// of the name's prefix, body and suffix and four switches; in the second part
// the grouping and script names.
class CHotFolderParams {
 public:
  explicit CHotFolderParams(stepparams::Area& area) : area_(area) {}

  // Prefix and suffix kind 6, body kind 0, every text empty, every switch
  // off; the rest of both parts zero.
  void SetDefaults();

  void SetPrefixKind(int32_t kind);
  void SetBodyKind(int32_t kind);
  void SetSuffixKind(int32_t kind);
  int32_t GetPrefixKind() const;
  int32_t GetBodyKind() const;
  int32_t GetSuffixKind() const;
  // At most 15 characters.
  void SetPrefixText(const char* text);
  void SetBodyText(const char* text);
  void SetSuffixText(const char* text);
  std::string GetPrefixText() const;
  std::string GetBodyText() const;
  std::string GetSuffixText() const;
  void SetGroupingOn(bool on);
  void SetScriptingOn(bool on);
  void SetAddGroupId(bool on);
  void SetMakeThumbnails(bool on);
  bool IsGroupingOn() const;
  bool IsScriptingOn() const;
  bool GetAddGroupId() const;
  bool GetMakeThumbnails() const;
  // The fields of the grouping and script names.
  static constexpr stepparams::Text kGroupingName{132, 98, stepparams::TextRule::kZeroFilled};
  static constexpr stepparams::Text kScriptName{230, 98, stepparams::TextRule::kZeroFilled};
  // At most 97 characters.
  void SetGroupingName(const char* text);
  void SetScriptName(const char* text);
  std::string GetGroupingName() const;
  std::string GetScriptName() const;

 private:
  stepparams::Area& area_;
};

// A text kept in two pieces of the area: the first piece's bytes, then the
// second piece from character 127 on (character 127 is in both). The working
// copy is the text as stored; the display copy has a line feed after every
// carriage return.
class CSplitTextParam {
 public:
  // The display copy when `forDisplay`, else the working copy.
  const std::string& GetText(bool forDisplay) const { return forDisplay ? display_ : working_; }

 protected:
  struct Pieces {
    size_t first;      // offset of the first piece
    size_t firstSize;  // its bytes; characters from 127 go to the second piece
    size_t second;     // offset of the second piece
    size_t secondSize;
    size_t longest;  // characters kept, so that the second piece ends in a NUL
  };

  CSplitTextParam(stepparams::Area& area, const Pieces& pieces) : area_(area), pieces_(pieces) {}
  void Read();
  // The display copy becomes `text`; the working copy the text without line
  // feeds when it comes from the display, cut to the longest text that keeps
  // its terminator. Both pieces are written.
  void Store(const std::string& text, bool fromDisplay);

  stepparams::Area& area_;

 private:
  Pieces pieces_;
  std::string working_;
  std::string display_;
};

// The export path of an export step (type 13): characters 0 to 127 in the
// first part, from 127 on in the second part's first 192 bytes, and a 32-bit
// value after them that is carried unchanged. At most 318 characters.
class CExportPathParam : public CSplitTextParam {
 public:
  static constexpr size_t kLongest = 318;
  explicit CExportPathParam(stepparams::Area& area);
  void SetPath(const std::string& text, bool fromDisplay);
  int32_t GetValue() const { return value_; }

 private:
  int32_t value_ = 0;
};

// The notes of a print-job-ticket step (type 23): the first data byte is the
// full-page-proof switch; the notes run from the second data byte through the
// end of the second part. At most 322 characters.
class CTicketNotesParam : public CSplitTextParam {
 public:
  static constexpr size_t kLongest = 322;
  explicit CTicketNotesParam(stepparams::Area& area);
  void SetText(const std::string& text, bool fromDisplay) { Store(text, fromDisplay); }
  bool IsFullPageProof() const { return fullPageProof_ == 1; }
  void SetFullPageProof(bool on);

 private:
  uint8_t fullPageProof_ = 0;
};
