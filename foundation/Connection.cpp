/*
 * Implements what the input kinds share: storing and reading the common part of a record, range
 * checks on it, and checks of the folders on disk. FromRecord takes values as they come, so
 * IsValid has to be asked afterwards. IsAvailable and IsUsable only answer, while Validate and
 * CheckUsable can also show a warning. The virtual methods here are defaults that a kind can
 * override, building on the protected helpers.
 */
#include "foundation/Connection.h"

#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/RecordBytes.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

// Field offsets of the shared part of the stored record.
constexpr size_t kTagAt = 0;
constexpr size_t kCurrentJobAt = 4;
constexpr size_t kPopupFontAt = 8;
constexpr size_t kIdAt = 12;
// From here each offset is the previous one plus its field's size: 16 + 32 = 48, 48 + 32 = 80, 80
// + 256 = 336, 336 + 256 = 592. Moving one changes the stored format.
constexpr size_t kNameAt = 16;
constexpr size_t kBackSideAt = 48;
constexpr size_t kFolderAt = 80;
constexpr size_t kBackupAt = 336;
constexpr size_t kFlagsAt = 592;  // six flag bytes, then two of padding
constexpr size_t kPageUnitAt = 600;
constexpr size_t kResolutionUnitAt = 604;
constexpr size_t kScreenUnitAt = 608;
constexpr size_t kColourUnitAt = 612;
constexpr size_t kShortText = 32;
constexpr size_t kPathText = 256;

bool CanonicalFolder(const std::string& hfs, std::string& out) {
  const auto posix = platform::HfsToPosix(hfs);
  return posix && platform::CanonicalPath(*posix, out);
}

}  // namespace

// Title and reason are translated separately, so each must be a text of its own, as in "Invalid
// Input Folder:" with "Can't contain the Backup Folder."
std::string TitledMessage(const char* title, const char* reason) {
  return std::string(TranslateText(title)) + "\r  " + TranslateText(reason);
}

bool WarnAndFail(const std::string& text) {
  ShowWarningText(text.c_str());
  return false;
}

bool SameFolder(const std::string& a, const std::string& b) {
  // Equal spellings count as one folder even when it does not exist; otherwise both paths must
  // resolve, and a failure answers false.
  if (a == b) return true;
  std::string ca, cb;
  return CanonicalFolder(a, ca) && CanonicalFolder(b, cb) && ca == cb;
}

bool FolderIsInside(const std::string& inner, const std::string& outer) {
  // LiesInsideFolder is given the outer folder first, the reverse of this function's order.
  return LiesInsideFolder(outer.c_str(), inner.c_str());
}

std::string ReadTextField(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  const auto field = RecordReader(bytes).Bytes(offset, size);
  size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field.data()), n);
}

CConnection::CConnection(uint32_t tag) : recordTag(tag), backSideLabel(TranslateText("Back")) {}

void CConnection::ToRecord(std::span<uint8_t> bytes) const {
  RecordWriter w(bytes);
  w.U32(kTagAt, recordTag);
  w.I32(kCurrentJobAt, currentJobIndex);
  w.I32(kPopupFontAt, jobPopupFont);
  w.I32(kIdAt, connectionId);
  w.Text(kNameAt, kShortText, name.c_str());
  w.Text(kBackSideAt, kShortText, backSideLabel.c_str());
  w.Text(kFolderAt, kPathText, folder.c_str());
  w.Text(kBackupAt, kPathText, backupFolder.c_str());
  // FromRecord reads these by position, kFlagsAt to kFlagsAt + 5, so their order is part of the
  // stored format.
  const uint8_t flags[] = {
      scanSubFolders, outputWithoutSetupFolder, removeEmptiedSubFolders, available, backupOn,
      currentMark};
  w.Bytes(kFlagsAt, flags);
  w.I32(kPageUnitAt, pageUnit);
  w.I32(kResolutionUnitAt, resolutionUnit);
  w.I32(kScreenUnitAt, screenUnit);
  w.I32(kColourUnitAt, colourUnit);
}

void CConnection::FromRecord(std::span<const uint8_t> bytes) {
  RecordReader r(bytes);
  recordTag = r.U32(kTagAt);
  currentJobIndex = r.I32(kCurrentJobAt);
  jobPopupFont = r.I32(kPopupFontAt);
  connectionId = r.I32(kIdAt);
  name = ReadTextField(bytes, kNameAt, kShortText);
  backSideLabel = ReadTextField(bytes, kBackSideAt, kShortText);
  folder = ReadTextField(bytes, kFolderAt, kPathText);
  backupFolder = ReadTextField(bytes, kBackupAt, kPathText);
  scanSubFolders = r.U8(kFlagsAt);
  outputWithoutSetupFolder = r.U8(kFlagsAt + 1);
  removeEmptiedSubFolders = r.U8(kFlagsAt + 2);
  available = r.U8(kFlagsAt + 3);
  backupOn = r.U8(kFlagsAt + 4);
  currentMark = r.U8(kFlagsAt + 5);
  pageUnit = r.I32(kPageUnitAt);
  resolutionUnit = r.I32(kResolutionUnitAt);
  screenUnit = r.I32(kScreenUnitAt);
  colourUnit = r.I32(kColourUnitAt);
}

bool CConnection::CommonFieldsValid() const {
  // Value 2, pixels for a page unit, is not allowed for resolution or screen units.
  const auto unitOf013 = [](int32_t u) { return u == 0 || u == 1 || u == 3; };
  // The strict bounds leave room for the terminator: a name of 31 characters passes, one of 32
  // fails. The record tag is not checked here.
  return name.size() < kShortText && backSideLabel.size() < kShortText &&
         folder.size() < kPathText && backupFolder.size() < kPathText && pageUnit >= 0 &&
         pageUnit <= 4 && unitOf013(resolutionUnit) && unitOf013(screenUnit) &&
         (colourUnit == 5 || colourUnit == 6);
}

bool CConnection::IsValid() const {
  return CommonFieldsValid();
}

bool CConnection::IsAvailable() {
  return IsFolder(folder.c_str()) && (!backupOn || IsFolder(backupFolder.c_str()));
}

// Leaves why alone on success, so a caller that reuses the string has to clear it first.
bool CConnection::IsUsableWith(const char* text, std::string& why) const {
  if (IsFolder(folder.c_str())) return true;
  why = TranslateText(text);
  return false;
}

bool CConnection::IsUsable(std::string& why) {
  why.clear();
  // This default leaves why empty even on failure, so CheckUsable then answers false without
  // showing a box.
  return IsFolder(folder.c_str());
}

bool CConnection::CheckUsable() {
  std::string why;
  if (IsUsable(why)) return true;
  if (!why.empty()) ShowWarningText(why.c_str());
  return false;
}

bool CConnection::ValidateFolders(const SFolderTexts& texts) {
  constexpr const char* kDenied = "Access to this directory is denied.";
  // The order matters: writability is asked only of a folder that exists, and the two folders are
  // compared only once both passed. The first failure shows its message and ends the check. With
  // backup off, the backup folder is not looked at.
  if (name.empty()) return WarnAndFail(TranslateText("Please enter an Input Name."));
  if (folder.empty()) return WarnAndFail(TranslateText(texts.empty));
  if (!IsFolder(folder.c_str())) return WarnAndFail(TranslateText(texts.missing));
  if (!IsFolderWritable(folder.c_str())) return WarnAndFail(TitledMessage(texts.title, kDenied));
  if (backupOn) {
    if (!IsFolder(backupFolder.c_str()))
      return WarnAndFail(TranslateText("The Backup Folder does not exist."));
    if (!IsFolderWritable(backupFolder.c_str()))
      return WarnAndFail(TitledMessage("Invalid Backup Folder:", kDenied));
    if (SameFolder(folder, backupFolder))
      return WarnAndFail(TitledMessage(texts.title, "Can't be the same as the Backup Folder."));
    // Backups inside a folder whose sub-folders are scanned would come back
    // as jobs.
    if (scanSubFolders && FolderIsInside(backupFolder, folder))
      return WarnAndFail(TitledMessage(texts.title, "Can't contain the Backup Folder."));
  }
  // Reached only when the checks above passed; a failure leaves the flag as it was.
  available = 1;
  return true;
}

bool CConnection::Validate() {
  return ValidateFolders({"Please supply an Input Folder.", "The Input Folder does not exist.",
                          "Invalid Input Folder:"});
}

void CConnection::FillNameFromVolume(int32_t port, bool& changed) {
  // A name already present is kept, and the volume is not asked.
  if (!name.empty()) return;
  char display[256], address[256];
  if (GetVolumeServerAddress(folder.c_str(), port, display, sizeof display, address,
                             sizeof address)) {
    changed = true;
    if (std::string(display).size() < 31) name = display;
  }
}

void CConnection::FillFromFolder(bool& changed, bool& searchAgain) {
  // FillNameFromVolume can raise changed but does not clear it, so it is reset first.
  changed = false;
  searchAgain = false;
  FillNameFromVolume(0, changed);
}
