#pragma once
// CConnection: one configured input (a RIP page buffer folder, a TIFF, LEN,
// PDI or RAS hot folder, or the empty input) with the fields every kind
// shares, the checks built on them and the stored form of those fields. The
// input kinds (inputs/Connections.h) add their own fields and answers.
//
// The stored record is the fields from the record tag on, field by field
// (RecordBytes.h); its size is the kind's GetRecordSize(). Text fields are
// read up to their bound, so a stored text that fills its field without a
// terminator comes back one character too long and fails IsValid.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CAccessManager;

// Input kinds; kEvery is not a kind of input but "every kind at once" for
// the connection managers.
enum class InputKind : int32_t {
  kEmpty = 0,
  kEvery = 1,
  kRIP = 2,
  kTIFF = 3,
  kRAS = 4,
  kLEN = 5,
  kPDI = 6,
};

// A record tag: two letters in the upper 16 bits (first letter in the most
// significant byte), the version in the lower 16.
constexpr uint32_t MakeRecordTag(char first, char second, uint16_t version) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(first)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(second)) << 16) | version;
}

// Size of the part every kind shares.
inline constexpr int32_t kCommonRecordSize = 616;

class CConnection {
 public:
  explicit CConnection(uint32_t recordTag);
  virtual ~CConnection() = default;

  // The kind's name, also its folder's name ("VTPGB", "VTTIFF" ...); null for
  // the empty input.
  virtual const char* GetKindName() const = 0;
  virtual InputKind GetKind() const = 0;
  // A new input of the same kind with every default, or with every field
  // copied (id, indexes and marks included); null for the empty input.
  virtual std::unique_ptr<CConnection> NewConnection() const = 0;
  virtual std::unique_ptr<CConnection> Clone() const = 0;
  // A new access manager for this input, owned by the caller.
  virtual CAccessManager* NewAccessManager() { return nullptr; }
  // The input kind's extra file extension; null for every kind but TIFF.
  virtual const char* GetExtraExtension() const { return nullptr; }
  // Completes an input after its folder was chosen: a name (and, for a
  // RIP, a host) from the folder's volume; a RIP input also makes sure the
  // folder looks like a page buffer folder, asking whether to search again.
  virtual void FillFromFolder(bool& changed, bool& searchAgain);
  // Whether the input's folders exist now (and, for a RIP, whether its host
  // answers; that may wait for network probes).
  virtual bool IsAvailable();
  // Size in bytes of the stored record; -1 for the empty input.
  virtual int32_t GetRecordSize() const = 0;
  // Every field within range and, for the five kinds, the tag the kind's own.
  virtual bool IsValid() const;
  // Checks settings entered by the user; shows the first problem in the
  // warning box and answers false.
  virtual bool Validate();
  // Whether the input can be used now (the folders a scan reads, and a RIP's
  // host); otherwise `why` holds the text that names the problem (empty
  // when there is nothing to say). Shows nothing, so a scan that already
  // named a missing folder can ask again quietly.
  virtual bool IsUsable(std::string& why);
  // IsUsable, showing why in the warning box when it is not.
  bool CheckUsable();
  // The folder holding the jobs of one state, and whether its page-setup
  // sub-folders are read; an index outside the kind's table leaves the path
  // as it was.
  virtual void GetStateFolder(int32_t index, std::string& path, bool& scanSubFolders) const = 0;

  // The stored record, GetRecordSize() bytes (the span's size).
  virtual void ToRecord(std::span<uint8_t> bytes) const;
  virtual void FromRecord(std::span<const uint8_t> bytes);

  void SetName(const char* text) { name = text ? text : ""; }
  void SetBackSideLabel(const char* text) { backSideLabel = text ? text : ""; }
  void SetFolder(const char* text) { folder = text ? text : ""; }
  void SetBackupFolder(const char* text) { backupFolder = text ? text : ""; }

  uint32_t recordTag;
  int32_t currentJobIndex = -1;  // the job last made current
  int32_t jobPopupFont = -1;     // -1: the standard font
  int32_t connectionId = -1;     // given by the connection manager
  std::string name;              // at most 31 characters
  std::string backSideLabel;     // at most 31
  std::string folder;            // the input folder, HFS, at most 255
  std::string backupFolder;      // at most 255
  uint8_t scanSubFolders = 1;
  uint8_t outputWithoutSetupFolder = 0;
  uint8_t removeEmptiedSubFolders = 0;
  uint8_t available = 0;
  uint8_t backupOn = 0;
  uint8_t currentMark = 0;
  int32_t pageUnit = 0;        // 0 in, 1 cm, 2 px, 3 mm, 4 pt
  int32_t resolutionUnit = 0;  // 0 dpi, 1 dpcm, 3 dpmm
  int32_t screenUnit = 0;      // 0 lpi, 1 lpcm, 3 lpmm
  int32_t colourUnit = 5;      // 5 percent, 6 the scale 0 to 255

 protected:
  CConnection(const CConnection&) = default;
  CConnection& operator=(const CConnection&) = default;

  // The texts a kind gives the shared folder check.
  struct SFolderTexts {
    const char* empty;    // no input folder
    const char* missing;  // the input folder does not exist
    const char* title;    // title of access problems
  };
  // Name, input folder and backup folder; sets the available flag when
  // they pass.
  bool ValidateFolders(const SFolderTexts& texts);
  // True when the input folder exists; otherwise `why` holds the text.
  bool IsUsableWith(const char* text, std::string& why) const;
  bool CommonFieldsValid() const;
  // A display name from the input folder's volume when the name is empty
  // (the server's name for a network volume asked at `port`).
  void FillNameFromVolume(int32_t port, bool& changed);
};

// ---- Shared by the input kinds ----

// The translated title, "\r  " and the translated reason.
std::string TitledMessage(const char* title, const char* reason);
// Shows a message in the warning box; answers false.
bool WarnAndFail(const std::string& text);
// Two folders are one: the same folder on disk, else the same spelling.
bool SameFolder(const std::string& a, const std::string& b);
// `inner` lies somewhere inside `outer` (both existing folders, compared
// after resolving links and "..").
bool FolderIsInside(const std::string& inner, const std::string& outer);
// A text field of `size` bytes: up to its NUL or its end.
std::string ReadTextField(std::span<const uint8_t> bytes, size_t offset, size_t size);
