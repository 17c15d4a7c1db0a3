/*
 * Implements the input kinds: how each is stored in a fixed-layout record, checked, and mapped to
 * the folders of its job states. ToRecord and FromRecord run the base class part first and then
 * add their own fields, so the byte offsets below must stay as they are for stored records to
 * load. The RIP and hot-folder parts both begin at byte 616, and the record tag tells them apart.
 * IsValid tests a loaded record without touching disk or network, IsAvailable and IsUsable test
 * the folders and host as they are now, and Validate checks entered values, stopping at the first
 * failure.
 */
#include "inputs/Connections.h"

#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/HostReachable.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"

namespace {

// RIP part.
constexpr size_t kPortAt = 616;
constexpr size_t kHostAt = 620;
// IsValid wants the host shorter than this, so 31 characters at most.
constexpr size_t kHostText = 32;
constexpr size_t kLocalRIPAt = 652;
// Hot-folder part.
constexpr size_t kOutputOnAt = 616;
constexpr size_t kOutputFolderAt = 617;
constexpr size_t kPathText = 256;
// The output folder field ends at 617 + 256 = 873, and bytes 873 to 875 are a gap that keeps this
// number on a multiple of four.
constexpr size_t kStableTimeAt = 876;
constexpr size_t kFilterAt = 880;
constexpr size_t kJobNameTagAt = 884;
constexpr size_t kExtraExtensionAt = 888;
constexpr size_t kExtraExtensionText = 5;

constexpr const char* kDenied = "Access to this directory is denied.";
// The RIP's port and the next one both have to be real ports.
constexpr int32_t kHighestRIPPort = 65534;

// A name needs something before the extension: "A.PGB" has 5 characters and is compared from index
// 1, while a bare ".PGB" has 4 and is refused before the comparison.
bool FileEndsInPGB(const char* name) {
  const size_t n = std::string_view(name).size();
  return n > 4 && CompareText(name + n - 4, ".PGB", true) == 0;
}

// A file of a page buffer folder's state folders whose name ends in ".PGB".
bool HoldsPageBufferFile(const CRIPConnection& input) {
  // Covers the five states that CRIPConnection::GetStateFolder knows; the two ranges must change
  // together. The sub-folder answer is not used here.
  for (int32_t state = 0; state <= 4; ++state) {
    std::string path;
    bool sub = false;
    input.GetStateFolder(state, path, sub);
    SFolderIterator it;
    int32_t error = 0;
    // A state folder that can't be opened counts as holding nothing, so the search goes on with
    // the next one.
    if (!it.Open(path.c_str(), &error, false)) continue;
    const char* name = nullptr;
    bool isFile = false, fatal = false;
    uint64_t date = 0;
    while (it.Next(&name, &isFile, &date, &fatal, &error))
      if (isFile && FileEndsInPGB(name)) return true;
  }
  return false;
}

}  // namespace

// Answers null for kEmpty and kEvery, which name no single kind, so the caller has to test the
// result.
std::unique_ptr<CConnection> NewConnectionOfKind(InputKind kind) {
  switch (kind) {
    case InputKind::kRIP:
      return std::make_unique<CRIPConnection>();
    case InputKind::kTIFF:
      return std::make_unique<CTIFFConnection>();
    case InputKind::kRAS:
      return std::make_unique<CRASConnection>();
    case InputKind::kLEN:
      return std::make_unique<CLENConnection>();
    case InputKind::kPDI:
      return std::make_unique<CPDIConnection>();
    case InputKind::kEmpty:
    case InputKind::kEvery:
      break;
  }
  return nullptr;
}

// ---- RIP inputs ----

CRIPConnection::CRIPConnection() : CConnectionOf(kRIPConnectionTag) {}

void CRIPConnection::ToRecord(std::span<uint8_t> bytes) const {
  CConnection::ToRecord(bytes);
  // The writer starts at the RIP part, so its offsets are relative: port 0, host 620 - 616 = 4,
  // localRIP 652 - 616 = 36. FromRecord reads the same fields with absolute offsets. The record
  // must reach past byte 652.
  RecordWriter part(bytes.subspan(kPortAt));
  part.I32(0, port);
  part.Text(kHostAt - kPortAt, kHostText, host.c_str());
  part.U8(kLocalRIPAt - kPortAt, localRIP);
}

void CRIPConnection::FromRecord(std::span<const uint8_t> bytes) {
  CConnection::FromRecord(bytes);
  RecordReader r(bytes);
  port = r.I32(kPortAt);
  host = ReadTextField(bytes, kHostAt, kHostText);
  localRIP = r.U8(kLocalRIPAt);
}

// The port range is not tested here but in Validate, so a stored input with an unusable port still
// counts as valid.
bool CRIPConnection::IsValid() const {
  return recordTag == kRIPConnectionTag && CommonFieldsValid() && host.size() < kHostText;
}

bool CRIPConnection::IsAvailable() {
  // The host is asked only when the base check passes, which spares a network request for an input
  // already unavailable.
  return CConnection::IsAvailable() && IsHostReachable(host.c_str(), port);
}

bool CRIPConnection::IsUsable(std::string& why) {
  constexpr const char* kTitle = "Can't use RIP Input:";
  // The result is read from `why` at the end, so text left by the caller would turn a usable input
  // into a failure.
  why.clear();
  if (!IsHostReachable(host.c_str(), port))
    why = TitledMessage(kTitle, "RIP can't be found on the network.");
  else if (!IsFolder(folder.c_str()))
    why = TitledMessage(kTitle, "Page Buffer Folder doesn't exist.");
  return why.empty();
}

// Runs from local checks to the network: the host is contacted only once the name is filled in and
// the port is in range. Port 65534 passes, as 65534 + 1 = 65535 is still a port; 65535 does not.
bool CRIPConnection::Validate() {
  if (!ValidateFolders({"Please supply a Page Buffer Folder.",
                        "The Page Buffer Folder does not exist.", "Invalid Page Buffer Folder:"}))
    return false;
  if (host.empty())
    return WarnAndFail(TranslateText("Please enter a Computer Name (or IP Address)."));
  if (port < 1 || port > kHighestRIPPort)
    return WarnAndFail(TranslateText("The Port must be between 1 and 65534."));
  if (!IsHostReachable(host.c_str(), port))
    return WarnAndFail(TranslateText("The Computer Name can't be found on the Network."));
  return true;
}

// Fills in what the folder's volume can tell, then looks for signs of a page buffer folder. An
// existing host is kept. `searchAgain` becomes true only when no sign is found and the user
// answers yes.
void CRIPConnection::FillFromFolder(bool& changed, bool& searchAgain) {
  changed = false;
  searchAgain = false;
  FillNameFromVolume(port, changed);
  if (host.empty()) {
    char display[256], address[256];
    if (GetVolumeServerAddress(folder.c_str(), port, display, sizeof display, address,
                               sizeof address)) {
      changed = true;
      if (std::string_view(address).size() <= 30) host = address;
    }
  }
  // An entry "CNTL", file or folder, is enough proof; the slower walk through the state folders
  // runs only without it.
  const std::string control = PathInFolder(folder, "CNTL");
  if (FileExists(control.c_str()) || IsFolder(control.c_str())) return;
  if (HoldsPageBufferFile(*this)) return;
  searchAgain = AskYesNoQuestion(TranslateText(
      "Cannot confirm that the target location is a Page Buffer folder.\rPlease check the "
      "RIP's Configure RIP dialog for the location of the RIP's Page Buffer folder.\rWould you "
      "like to search again?"));
}

// The state folders lie inside the input folder whether or not its stored
// path ends in ":" ("...:rip" + "TVDHold:" named the sibling
// "...:ripTVDHold:").
void CRIPConnection::GetStateFolder(int32_t index, std::string& path, bool& scanSub) const {
  switch (index) {
    case 0:
      path = SubFolderPath(folder, kRIPHoldFolder);
      scanSub = true;
      return;
    case 1:
      path = SubFolderPath(folder, kApprovedFolder);
      scanSub = true;
      return;
    case 2:
      path = SubFolderPath(folder, kRejectedFolder);
      scanSub = true;
      return;
    case 3:
      path = SubFolderPath(folder, kMediaSavingFolder);
      scanSub = false;
      return;
    // The input folder contains the folders of states 0 to 3, so scanning its sub-folders would
    // reach the files of those states as well.
    case 4:
      path = AsFolderPath(folder);
      scanSub = false;
      return;
    // An unknown index leaves both outputs untouched, so callers should set them beforehand.
    default:
      return;
  }
}

// ---- Hot folders ----

CSTDConnection::CSTDConnection(uint32_t tag) : CConnection(tag) {
  // A new hot-folder input starts without sub-folder scanning, so Validate lets its output folder
  // lie inside the input folder until scanning is switched on.
  scanSubFolders = 0;
}

void CSTDConnection::ToRecord(std::span<uint8_t> bytes) const {
  CConnection::ToRecord(bytes);
  RecordWriter part(bytes.subspan(kOutputOnAt));
  // Offsets are relative to byte 616: the flag at 0, the folder at 1 and the stable time at 876 -
  // 616 = 260.
  part.U8(0, outputOn);
  part.Text(kOutputFolderAt - kOutputOnAt, kPathText, outputFolder.c_str());
  part.I32(kStableTimeAt - kOutputOnAt, stableTime);
}

void CSTDConnection::FromRecord(std::span<const uint8_t> bytes) {
  CConnection::FromRecord(bytes);
  RecordReader r(bytes);
  outputOn = r.U8(kOutputOnAt);
  outputFolder = ReadTextField(bytes, kOutputFolderAt, kPathText);
  stableTime = r.I32(kStableTimeAt);
}

// Shared by the IsValid of every hot-folder kind, which adds its own tag test. The output folder's
// length counts even with output off, because ToRecord writes it either way.
bool CSTDConnection::HotFolderFieldsValid() const {
  return CommonFieldsValid() && outputFolder.size() < kPathText && stableTime >= 0;
}

bool CSTDConnection::IsValid() const {
  return HotFolderFieldsValid();
}

bool CSTDConnection::IsAvailable() {
  // A missing output folder matters only while output is on.
  return CConnection::IsAvailable() && (!outputOn || IsFolder(outputFolder.c_str()));
}

bool CSTDConnection::IsUsable(std::string& why) {
  why.clear();
  if (!IsUsableWith("Can't use Input - Input Folder doesn't exist.", why)) return false;
  if (outputOn && !IsFolder(outputFolder.c_str()))
    why = TranslateText("Can't use Input - Output Folder doesn't exist.");
  return why.empty();
}

bool CSTDConnection::Validate() {
  if (!CConnection::Validate()) return false;
  // With output off, none of the output folder checks apply, so a leftover path does not block the
  // input.
  if (outputOn) {
    if (outputFolder.empty()) return WarnAndFail(TranslateText("Please supply an Output Folder."));
    if (!IsFolder(outputFolder.c_str()))
      return WarnAndFail(TranslateText("The Output Folder does not exist."));
    if (!IsFolderWritable(outputFolder.c_str()))
      return WarnAndFail(TitledMessage("Invalid Output Folder:", kDenied));
    if (SameFolder(outputFolder, folder))
      return WarnAndFail(
          TranslateText("The Output Folder cannot be the same as the Input Folder."));
    // Output inside a folder whose sub-folders are scanned would come back
    // as jobs.
    if (scanSubFolders && FolderIsInside(outputFolder, folder))
      return WarnAndFail(TranslateText("The Output Folder cannot be inside the Input Folder."));
    if (backupOn && SameFolder(outputFolder, backupFolder))
      return WarnAndFail(
          TranslateText("The Output Folder cannot be the same as the Backup Folder."));
  }
  if (stableTime < 0) return WarnAndFail(TranslateText("Stable Time must be non-negative."));
  return true;
}

void CSTDConnection::GetStateFolder(int32_t index, std::string& path, bool& scanSub) const {
  // Set before the switch, so it changes even for an unknown index, while `path` then keeps its
  // value.
  scanSub = true;
  switch (index) {
    // Waiting jobs lie directly in the input folder here, unlike RIP inputs, which have a hold
    // folder for state 0.
    case 0:
      path = AsFolderPath(folder);
      return;
    case 1:
      path = SubFolderPath(folder, kApprovedFolder);
      return;
    case 2:
      path = SubFolderPath(folder, kRejectedFolder);
      return;
    // State 3 is the output folder, answered whether or not output is on.
    case 3:
      path = AsFolderPath(outputFolder);
      return;
    default:
      return;
  }
}

bool CRASConnection::IsValid() const {
  return recordTag == kRASConnectionTag && HotFolderFieldsValid();
}

// ---- LEN and PDI ----

void CFilteredConnection::ToRecord(std::span<uint8_t> bytes) const {
  CSTDConnection::ToRecord(bytes);
  RecordWriter(bytes.subspan(kFilterAt)).I32(0, filter);
}

void CFilteredConnection::FromRecord(std::span<const uint8_t> bytes) {
  CSTDConnection::FromRecord(bytes);
  filter = RecordReader(bytes).I32(kFilterAt);
}

bool CFilteredConnection::IsValid() const {
  // Any kind other than LEN is held to the PDI tag, so a further kind built on this class needs
  // its own case.
  const uint32_t own = GetKind() == InputKind::kLEN ? kLENConnectionTag : kPDIConnectionTag;
  // kNoFilterChosen passes, so an input without a filter can still be loaded; Validate is what
  // insists on a choice.
  return recordTag == own && filter >= kNoFilterChosen && HotFolderFieldsValid();
}

bool CFilteredConnection::Validate() {
  if (!CSTDConnection::Validate()) return false;
  if (filter == kNoFilterChosen) return WarnAndFail(TranslateText("Please select a Filter."));
  return true;
}

// ---- TIFF ----

CTIFFConnection::CTIFFConnection() : CConnectionOf(kTIFFConnectionTag) {}

void CTIFFConnection::ToRecord(std::span<uint8_t> bytes) const {
  CSTDConnection::ToRecord(bytes);
  // The filter sits at byte 880 as for LEN and PDI; the job name tag follows at 884 - 880 = 4 and
  // the extension at 8. The record must hold at least 888 + 5 = 893 bytes.
  RecordWriter part(bytes.subspan(kFilterAt));
  part.I32(0, filter);
  part.I32(kJobNameTagAt - kFilterAt, jobNameTag);
  part.Text(kExtraExtensionAt - kFilterAt, kExtraExtensionText, extraExtension.c_str());
}

void CTIFFConnection::FromRecord(std::span<const uint8_t> bytes) {
  CSTDConnection::FromRecord(bytes);
  RecordReader r(bytes);
  filter = r.I32(kFilterAt);
  jobNameTag = r.I32(kJobNameTagAt);
  extraExtension = ReadTextField(bytes, kExtraExtensionAt, kExtraExtensionText);
}

// The extra extension may have up to 4 characters, one less than its field.
bool CTIFFConnection::IsValid() const {
  return recordTag == kTIFFConnectionTag && filter >= kNoFilterChosen && jobNameTag >= 0 &&
         extraExtension.size() < kExtraExtensionText && HotFolderFieldsValid();
}

bool CTIFFConnection::Validate() {
  if (!CSTDConnection::Validate()) return false;
  if (filter == kNoFilterChosen) return WarnAndFail(TranslateText("Please select a Filter."));
  if (jobNameTag < 0) return WarnAndFail(TranslateText("Job Name Tag must be non-negative."));
  return true;
}
