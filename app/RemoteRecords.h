#pragma once
// The records of the remote-control commands and the answers the Viewer
// gives them. A record is the sender's bytes, unchanged: records with
// integer fields begin with a marker word that reads 255 in the sender's
// byte order, so the integers of a record whose marker does not read 255
// here are swapped before use; bytes and texts never are. Every text field
// is copied up to its NUL within the field, and a field without its NUL is a
// fault of the record (never read past).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The answer to one remote command.
enum class ViewerResultCode : int32_t {
  kDone = 0,
  kNotAuthorised = 1,    // handshake missing or refused
  kWrongVersion = 2,     // protocol version missing or wrong
  kInputListFailed = 3,  // storing the input in, or removing it from, an input list
  kNoJobList = 4,        // no job list, or the job-list operation failed
  kUnknownCommand = 5,
  kBadOption = 6,  // bad option name, type or value
  kClientInputGone = 7,
  kBusy = 8,              // modal dialog, refresh, page opening, or another input current
  kOtherKindExists = 11,  // a client input of another kind exists
  kBadText = 12,          // a text without its NUL, a malformed record, a folder not there
  kBadUnit = 13,
};

inline constexpr int32_t kRemoteProtocolVersion = 0x56570006;

// Record sizes of the fixed-size commands.
inline constexpr size_t kVersionRecordSize = 8;
inline constexpr size_t kHandshakeRecordSize = 24;
inline constexpr size_t kCreateRecordSize = 716;
inline constexpr size_t kOptionRecordSize = 280;
inline constexpr size_t kUnitRecordSize = 8;
inline constexpr size_t kAddFileRecordSize = 136;

// What went wrong with a record.
enum class RecordFault {
  kNone,
  kWrongSize,   // not the command's record size
  kMissingNul,  // a text field without its NUL
};

struct SHandshakeRecord {
  int32_t kind = 0;
  uint32_t accessCode = 0;
  int32_t reserved = 0;
  uint32_t session = 0;
  int32_t role = 0;
};

struct SCreateRecord {
  bool temporary = false;
  bool rip = false;
  bool tiff = false;
  bool ras = false;
  bool len = false;
  bool pdi = false;
  std::string name;          // field of 64
  std::string folder;        // 256, HFS
  std::string secondFolder;  // 256, HFS: output folder of a hot folder
  std::string pattern;       // 130: file-name pattern
};

enum class OptionValueType : uint8_t { kInteger = 2, kText = 4 };

struct SOptionRecord {
  std::string name;  // field of 16
  uint8_t type = 0;  // OptionValueType, or anything the sender wrote
  int32_t integer = 0;
  // The text value of a text option; `textFault` tells whether its field
  // held a NUL (only read for a text option).
  std::string text;
  RecordFault textFault = RecordFault::kNone;
};

struct SUnitRecord {
  uint8_t page = 0;
  uint8_t resolution = 0;
  uint8_t screen = 0;
  uint8_t density = 0;
};

struct SAddFileRecord {
  bool flag = false;
  std::string path;  // field of 131, relative to the input folder
};

// Whether a record's integers are in the other byte order: its first word
// does not read 255 here. A record shorter than a word reads in ours.
bool RecordIsSwapped(std::span<const uint8_t> record);

RecordFault DecodeVersion(std::span<const uint8_t> record, int32_t& version);
RecordFault DecodeHandshake(std::span<const uint8_t> record, SHandshakeRecord& out);
RecordFault DecodeCreate(std::span<const uint8_t> record, SCreateRecord& out);
// The name must hold its NUL; the text value is checked only for a text
// option (see SOptionRecord::textFault).
RecordFault DecodeOption(std::span<const uint8_t> record, SOptionRecord& out);
RecordFault DecodeUnits(std::span<const uint8_t> record, SUnitRecord& out);
RecordFault DecodeAddFile(std::span<const uint8_t> record, SAddFileRecord& out);
// A record that is one text (ALRT, LCOL): at least one byte, the last the
// NUL; the text is what comes before the first NUL.
RecordFault DecodeText(std::span<const uint8_t> record, std::string& text);

// The text of a field of `size` bytes at `offset`, up to its NUL; false when
// the field holds none.
bool ReadBoundedText(std::span<const uint8_t> record, size_t offset, size_t size,
                     std::string& text);

// What one remote option changes (ApplyOptions); an absent or neutral value
// leaves that option as it is.
struct SOptionChanges {
  std::optional<std::string> workSpaceFolder;
  int64_t workSpaceMiB = 0;     // kept below 1
  int32_t downSampleLevel = 0;  // kept at 0
  int32_t defaultView = 0;      // kept at 0
  std::optional<bool> idleDownSample;
  std::optional<bool> idleLimited;
  int32_t colorMethod = kKeep;  // 0 to 6
  std::optional<std::string> profileName;
  int32_t observer = kKeep;  // 0 or 1

  static constexpr int32_t kKeep = 99;
};

// What a client-input creator is given.
struct SClientInputRequest {
  bool temporary = true;
  std::string name;
  std::string folder;        // HFS
  std::string secondFolder;  // HFS: the output folder of a hot folder; empty for none
  std::string pattern;       // the file-name pattern of TIFF, LEN and PDI inputs
};
