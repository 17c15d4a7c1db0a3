/*
 * Keeps jobs, their pages and the pages' separations as a tree of owned records, and converts each
 * level to and from a fixed-size byte record. Copying a job or page copies everything below it, so
 * no two trees share a child. A parent's record holds only the number of its children: reading one
 * empties the child list and hands the stored count to the caller, who then has to read and insert
 * the children. Every multi-byte field sits at a fixed offset, so the reading and writing methods
 * must change together.
 */
#include "foundation/JobRecords.h"

#include <cstring>
#include <new>

#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"

namespace {

// Length of a text in a fixed field, never reading past the field.
size_t FieldLength(const char* field, size_t fieldSize) {
  size_t n = 0;
  while (n < fieldSize && field[n] != '\0') ++n;
  return n;
}

// Copies a fixed text field when the source text has at most maxChars
// characters; otherwise the target keeps its own text.
template <size_t N>
void CopyTextIfFits(char (&target)[N], const char (&source)[N], size_t maxChars) {
  size_t n = FieldLength(source, N);
  // maxChars must be less than N, or no room is left for the NUL. The rest of the field is zeroed,
  // so no bytes of a longer earlier text remain.
  if (n > maxChars) return;
  std::memcpy(target, source, n);
  std::memset(target + n, 0, N - n);
}

// Sets a fixed text field when the text has at most maxChars characters.
template <size_t N>
bool SetTextIfFits(char (&target)[N], const char* text, size_t maxChars) {
  // Null counts as an empty text and clears the field. A text that is too long returns false and
  // changes nothing.
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  if (n > maxChars) return false;
  std::memcpy(target, text, n);
  std::memset(target + n, 0, N - n);
  return true;
}

void ReportMemoryExhaustion() {
  ShowWarningText(TranslateText("Memory exhaustion error"));
}

// Inserts an owned copy into a list of owned records; false after
// reporting when memory runs out, the list then being unchanged.
template <typename T>
bool InsertCopy(std::vector<std::unique_ptr<T>>& list, int32_t index, const T& item) {
  // An index equal to the size is allowed and appends.
  if (index < 0 || static_cast<size_t>(index) > list.size()) return false;
  try {
    // The copy is made before the list is touched, so the item may itself be an element of this
    // list. Reserving first means the insert only moves pointers and cannot fail halfway.
    auto copy = std::make_unique<T>(item);
    list.reserve(list.size() + 1);
    list.insert(list.begin() + index, std::move(copy));
  } catch (const std::bad_alloc&) {
    ReportMemoryExhaustion();
    return false;
  }
  return true;
}

template <typename T>
bool RemoveAt(std::vector<std::unique_ptr<T>>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  // Erasing destroys the record, so references to it end here; the later records move down one
  // index.
  list.erase(list.begin() + index);
  if (list.empty()) list.shrink_to_fit();
  return true;
}

// Rebuilds a list as deep copies of another; on memory exhaustion the list
// ends empty.
template <typename T>
void CopyList(std::vector<std::unique_ptr<T>>& target,
              const std::vector<std::unique_ptr<T>>& source) {
  // The target is emptied before the source is read, so both must be different lists. The
  // assignments that call this return early on self-assignment for that reason.
  target.clear();
  target.shrink_to_fit();
  try {
    target.reserve(source.size());
    for (const auto& item : source) target.push_back(std::make_unique<T>(*item));
  } catch (const std::bad_alloc&) {
    target.clear();
    target.shrink_to_fit();
  }
}

// A count comes from stored bytes, so it is checked before a caller uses it to load children. Zero
// is valid.
bool StoredCountInRange(int32_t count) {
  return count >= 0 && count <= kMaxStoredChildCount;
}

}  // namespace

// Meant to be folded over a series starting from kCopiesUnknown: 2, 2 gives 2, and a following 3
// gives kCopiesMixed, which no later value changes back.
int32_t FoldCopiesSummary(int32_t summary, int32_t value) {
  if (summary == kCopiesUnknown) return value;
  return summary == value ? summary : kCopiesMixed;
}

// ---------------------------------------------------------------------------
// SSeparationEntry

SSeparationEntry::SSeparationEntry(const SSeparationEntry& other) {
  // Assign leaves a text alone when the source's does not fit, so both must already be valid,
  // empty texts.
  path[0] = '\0';
  colorantName[0] = '\0';
  Assign(other);
}

SSeparationEntry& SSeparationEntry::operator=(const SSeparationEntry& other) {
  Assign(other);
  return *this;
}

void SSeparationEntry::Assign(const SSeparationEntry& source) {
  if (this == &source) return;
  id = source.id;
  fileDate = source.fileDate;
  fileSize = source.fileSize;
  CopyTextIfFits(path, source.path, kMaxPath);
  compression = source.compression;
  indexInFile = source.indexInFile;
  copiesFlag = source.copiesFlag;
  separationMark = source.separationMark;
  CopyTextIfFits(colorantName, source.colorantName, kMaxColorantName);
  std::memcpy(displayColor, source.displayColor, sizeof displayColor);
  colorChanged = source.colorChanged;
  operationMark = source.operationMark;
  coverage = source.coverage;
  selected = source.selected;
  reducedCopies = source.reducedCopies;
  loaded = source.loaded;
}

// The name field starts at the odd offset 161, directly after the mark at 160, and runs to 224,
// with the four colour bytes following. Byte 231 carries no field, which puts the coverage at 232.
void SSeparationEntry::ToRecord(std::span<uint8_t, kSeparationRecordSize> bytes) const {
  RecordWriter w(bytes);
  w.I32(0, id);
  w.U64(4, fileDate);
  w.I64(12, fileSize);
  w.Text(20, 128, path);
  w.I32(148, compression);
  w.I32(152, indexInFile);
  w.I32(156, copiesFlag);
  w.U8(160, separationMark);
  w.Text(161, 64, colorantName);
  for (size_t i = 0; i < 4; ++i) w.U8(225 + i, displayColor[i]);
  w.U8(229, colorChanged);
  w.U8(230, operationMark);
  w.F64(232, coverage);
  w.U8(240, selected);
  w.U8(241, reducedCopies);
  w.U8(242, loaded);
}

void SSeparationEntry::FromRecord(std::span<const uint8_t, kSeparationRecordSize> bytes) {
  RecordReader r(bytes);
  id = r.I32(0);
  fileDate = r.U64(4);
  fileSize = r.I64(12);
  r.Text(20, 128, path);
  compression = r.I32(148);
  indexInFile = r.I32(152);
  copiesFlag = r.I32(156);
  separationMark = r.U8(160);
  r.Text(161, 64, colorantName);
  for (size_t i = 0; i < 4; ++i) displayColor[i] = r.U8(225 + i);
  // This mark and the loaded mark are written to the record but not taken back: an entry saved
  // with 1 in either returns with 0.
  colorChanged = 0;
  operationMark = r.U8(230);
  coverage = r.F64(232);
  selected = r.U8(240);
  reducedCopies = r.U8(241);
  loaded = 0;
}

// ---------------------------------------------------------------------------
// SPageEntry

SPageEntry::SPageEntry(const SPageEntry& other) {
  *this = other;
}

// The old separations are destroyed and replaced by copies, so references into this page's list do
// not survive an assignment.
SPageEntry& SPageEntry::operator=(const SPageEntry& other) {
  if (this == &other) return *this;
  AssignFields(other);
  CopyList(separations_, other.separations_);
  return *this;
}

// Every field except the rebuild scratch at 8 and 16 and the reserved word.
void SPageEntry::AssignFields(const SPageEntry& s) {
  id = s.id;
  thumbnailId = s.thumbnailId;
  compositeId = s.compositeId;
  copiesSummary = s.copiesSummary;
  pageNumber = s.pageNumber;
  std::memcpy(sideLabel, s.sideLabel, sizeof sideLabel);
  // The label was copied as raw bytes, so the last one is forced to NUL to keep it a valid text.
  sideLabel[sizeof sideLabel - 1] = '\0';
  backSide = s.backSide;
  horizontalResolution = s.horizontalResolution;
  verticalResolution = s.verticalResolution;
  width = s.width;
  height = s.height;
  bandHeight = s.bandHeight;
  derived = s.derived;
  derivationKind = s.derivationKind;
  rotation = s.rotation;
  mirrored = s.mirrored;
  rasterDepth = s.rasterDepth;
  interleaving = s.interleaving;
  channelsInFile = s.channelsInFile;
  separationsInHeader = s.separationsInHeader;
  listMark = s.listMark;
  shown = s.shown;
}

// A bad index yields the page's own spare entry instead of failing. Writing through that reference
// would show up in the next bad lookup, so check the index before changing anything. References to
// real entries stay valid when others are inserted, since the list holds pointers.
SSeparationEntry& SPageEntry::GetSeparation(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= separations_.size()) return empty_;
  return *separations_[index];
}

const SSeparationEntry& SPageEntry::GetSeparation(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= separations_.size()) return empty_;
  return *separations_[index];
}

bool SPageEntry::InsertSeparation(int32_t index, const SSeparationEntry& separation) {
  return InsertCopy(separations_, index, separation);
}

bool SPageEntry::RemoveSeparation(int32_t index) {
  return RemoveAt(separations_, index);
}

bool SPageEntry::SetSideLabel(const char* text) {
  return SetTextIfFits(sideLabel, text, kMaxSideLabel);
}

int32_t SPageEntry::DisplayWidth() const {
  // Width and height swap only for derivation kind 1 at exactly 90 or 270 degrees: 800 by 600
  // turned by 90 is shown as 600 by 800. An angle such as -90 or 450 does not count as turned.
  bool turned = derivationKind == 1 && (rotation == 90 || rotation == 270);
  return turned ? height : width;
}

int32_t SPageEntry::DisplayHeight() const {
  bool turned = derivationKind == 1 && (rotation == 90 || rotation == 270);
  return turned ? width : height;
}

// The thumbnail's id is negated, 7 becoming -7, so its number can still be recovered, while the
// composite's id is lost. Only positive ids are touched, so a second call changes nothing.
void SPageEntry::MarkStale() {
  if (thumbnailId > 0) thumbnailId = -thumbnailId;
  if (compositeId > 0) compositeId = 0;
}

void SPageEntry::ToRecord(std::span<uint8_t, kPageRecordSize> bytes) const {
  RecordWriter w(bytes);
  w.I32(0, id);
  w.I32(4, thumbnailId);
  w.I32(8, thumbnailSeparationCount);
  w.I32(12, compositeId);
  w.I32(16, compositeSeparationCount);
  w.I32(20, copiesSummary);
  w.I32(24, pageNumber);
  w.Text(28, 16, sideLabel);
  w.U8(44, backSide);
  w.F64(48, horizontalResolution);
  w.F64(56, verticalResolution);
  w.I32(64, width);
  w.I32(68, height);
  w.I32(72, bandHeight);
  w.U8(76, derived);
  w.I32(80, rotation);
  w.U8(84, mirrored);
  w.I32(88, rasterDepth);
  w.I32(92, interleaving);
  w.I32(96, channelsInFile);
  w.I32(100, separationsInHeader);
  // The count is taken from the list itself. The separations are not part of this record and have
  // to be saved on their own.
  w.I32(104, GetSeparationCount());
  // Keeps the place between 108 and the kind at 112; reading skips it.
  w.Pointer(108);
  w.I32(112, derivationKind);
  w.U32(116, reserved116);
  w.U8(120, listMark);
  w.U8(121, shown);
}

// Bytes 0 to 111, common to the current and the older layout.
bool SPageEntry::TakeStoredFields(std::span<const uint8_t> bytes, int32_t& storedSeparationCount) {
  RecordReader r(bytes);
  int32_t count = r.I32(104);
  // Checked before any field changes, so a rejected record leaves the page and its separations as
  // they were.
  if (!StoredCountInRange(count)) return false;
  separations_.clear();
  separations_.shrink_to_fit();
  id = r.I32(0);
  thumbnailId = r.I32(4);
  compositeId = r.I32(12);
  copiesSummary = r.I32(20);
  pageNumber = r.I32(24);
  r.Text(28, 16, sideLabel);
  backSide = r.U8(44);
  horizontalResolution = r.F64(48);
  verticalResolution = r.F64(56);
  width = r.I32(64);
  height = r.I32(68);
  bandHeight = r.I32(72);
  derived = r.U8(76);
  rotation = r.I32(80);
  mirrored = r.U8(84);
  rasterDepth = r.I32(88);
  interleaving = r.I32(92);
  channelsInFile = r.I32(96);
  separationsInHeader = r.I32(100);
  // The list is empty at this point; the count tells the caller how many separations to insert.
  storedSeparationCount = count;
  return true;
}

bool SPageEntry::FromRecord(std::span<const uint8_t, kPageRecordSize> bytes,
                            int32_t& storedSeparationCount) {
  if (!TakeStoredFields(bytes, storedSeparationCount)) return false;
  RecordReader r(bytes);
  // The two scratch counts are read here and not in the shared part, so converting an old record
  // leaves them untouched.
  thumbnailSeparationCount = r.I32(8);
  compositeSeparationCount = r.I32(16);
  derivationKind = r.I32(112);
  reserved116 = r.U32(116);
  listMark = r.U8(120);
  shown = r.U8(121);
  return true;
}

// The older layout has its two marks at 112 and 113, where the current one stores the derivation
// kind, so each size needs its own reader. With the kind set to 0, a converted page is never shown
// with its sides swapped.
bool SPageEntry::ConvertOldRecord(std::span<const uint8_t, kOldPageRecordSize> bytes,
                                  int32_t& storedSeparationCount) {
  if (!TakeStoredFields(bytes, storedSeparationCount)) return false;
  RecordReader r(bytes);
  derivationKind = 0;
  listMark = r.U8(112);
  shown = r.U8(113);
  return true;
}

// ---------------------------------------------------------------------------
// SJobEntry

SJobEntry::SJobEntry(const SJobEntry& other) {
  // Needed before CopyFrom, which skips a name that is too long and would otherwise leave this one
  // uninitialised.
  deviceName[0] = '\0';
  displayName[0] = '\0';
  CopyFrom(other);
}

void SJobEntry::CopyFrom(const SJobEntry& s) {
  if (this == &s) return;
  id = s.id;
  status = s.status;
  copiesSummary = s.copiesSummary;
  dotGainState = s.dotGainState;
  dotGainSetId = s.dotGainSetId;
  toneCurveState = s.toneCurveState;
  toneCurveSetId = s.toneCurveSetId;
  inkSetState = s.inkSetState;
  inkSetId = s.inkSetId;
  lightSourceId = s.lightSourceId;
  paperColorId = s.paperColorId;
  polarity = s.polarity;
  orientation = s.orientation;
  newMark = s.newMark;
  oldMark = s.oldMark;
  referenceGeometrySet = s.referenceGeometrySet;
  referenceRotation = s.referenceRotation;
  referenceMirrored = s.referenceMirrored;
  referenceWidth = s.referenceWidth;
  referenceHeight = s.referenceHeight;
  // Names of up to 126 characters are taken over; a longer one leaves the target's name in place.
  CopyTextIfFits(deviceName, s.deviceName, 126);
  CopyTextIfFits(displayName, s.displayName, 126);
  jobNumber = s.jobNumber;
  // Replaces all pages with deep copies, so references to this job's former pages are no longer
  // valid.
  CopyList(pages_, s.pages_);
  open = s.open;
}

// Follows the same rule as a page's separation lookup: an index outside the list returns the job's
// spare page, not an error.
SPageEntry& SJobEntry::GetPage(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return empty_;
  return *pages_[index];
}

const SPageEntry& SJobEntry::GetPage(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return empty_;
  return *pages_[index];
}

// The job stores its own copy, separations included. Later changes to the caller's page do not
// reach it; use GetPage to alter the stored one.
bool SJobEntry::InsertPage(int32_t index, const SPageEntry& page) {
  return InsertCopy(pages_, index, page);
}

bool SJobEntry::RemovePage(int32_t index) {
  return RemoveAt(pages_, index);
}

bool SJobEntry::SetDeviceName(const char* text) {
  return SetTextIfFits(deviceName, text, kMaxName);
}

bool SJobEntry::SetDisplayName(const char* text) {
  return SetTextIfFits(displayName, text, kMaxName);
}

// Coverages 60 and 80 give 2, 60 and 50 give 1, since 50 itself is not high, and 60 and -1 give 0.
// A page without separations gives 2.
int32_t SJobEntry::DetectPolarity(const SPageEntry& page) {
  bool allHigh = true;
  for (int32_t i = 0; i < page.GetSeparationCount(); ++i) {
    double coverage = page.GetSeparation(i).coverage;
    if (!(coverage >= 0.0)) return 0;  // not measured (negative or NaN)
    // The loop goes on after a low value, because a later unmeasured separation still has to turn
    // the result into 0: 10 and -1 give 0, not 1.
    if (!(coverage > 50.0)) allHigh = false;
  }
  return allHigh ? 2 : 1;
}

// The two names fill 72 to 199 and 200 to 327, with the job number straight after. As with a page,
// the children are represented by their count alone.
void SJobEntry::ToRecord(std::span<uint8_t, kJobRecordSize> bytes) const {
  RecordWriter w(bytes);
  w.I32(0, id);
  w.I32(4, status);
  w.I32(8, copiesSummary);
  w.I32(12, dotGainState);
  w.I32(16, dotGainSetId);
  w.I32(20, toneCurveState);
  w.I32(24, toneCurveSetId);
  w.I32(28, inkSetState);
  w.I32(32, inkSetId);
  w.I32(36, lightSourceId);
  w.I32(40, paperColorId);
  w.I32(44, polarity);
  w.I32(48, orientation);
  w.U8(52, newMark);
  w.U8(53, oldMark);
  w.U8(54, referenceGeometrySet);
  w.I32(56, referenceRotation);
  w.U8(60, referenceMirrored);
  w.I32(64, referenceWidth);
  w.I32(68, referenceHeight);
  w.Text(72, 128, deviceName);
  w.Text(200, 128, displayName);
  w.I32(328, jobNumber);
  w.I32(332, GetPageCount());
  w.Pointer(336);
  w.U8(340, open);
}

bool SJobEntry::FromRecord(std::span<const uint8_t, kJobRecordSize> bytes,
                           int32_t& storedPageCount) {
  RecordReader r(bytes);
  int32_t count = r.I32(332);
  // Refusing the count first keeps the job and its pages intact when the record is unusable.
  if (!StoredCountInRange(count)) return false;
  pages_.clear();
  pages_.shrink_to_fit();
  id = r.I32(0);
  status = r.I32(4);
  copiesSummary = r.I32(8);
  dotGainState = r.I32(12);
  dotGainSetId = r.I32(16);
  toneCurveState = r.I32(20);
  toneCurveSetId = r.I32(24);
  inkSetState = r.I32(28);
  inkSetId = r.I32(32);
  lightSourceId = r.I32(36);
  paperColorId = r.I32(40);
  polarity = r.I32(44);
  orientation = r.I32(48);
  newMark = r.U8(52);
  oldMark = r.U8(53);
  referenceGeometrySet = r.U8(54);
  referenceRotation = r.I32(56);
  referenceMirrored = r.U8(60);
  referenceWidth = r.I32(64);
  referenceHeight = r.I32(68);
  r.Text(72, 128, deviceName);
  r.Text(200, 128, displayName);
  jobNumber = r.I32(328);
  // The open mark is restored as stored, unlike the loaded mark of a separation.
  open = r.U8(340);
  storedPageCount = count;
  return true;
}

// Maps a job status to the folder for its files. The output is assigned only on success, so after
// false the caller's text is unchanged.
bool JobFolderForKind(int32_t status, const char* baseFolder, std::string& folder) {
  const char* sub = nullptr;
  switch (status) {
    case kJobActiveInRIP:
    case kJobInInputFolder:
    case kJobOutput:
      // An empty name stands for the base folder itself, which these three states share.
      sub = "";
      break;
    case kJobMediaSaving:
      sub = kMediaSavingFolder;
      break;
    case kJobHeld:
      sub = kRIPHoldFolder;
      break;
    case kJobApproved:
      sub = kApprovedFolder;
      break;
    case kJobRejected:
      sub = kRejectedFolder;
      break;
    default:
      // A status not listed has no folder, and this is decided before the base is looked at.
      return false;
  }
  if (baseFolder == nullptr) return false;
  // The base is taken as a folder whether or not its path ends in ":" (a
  // stored input's folder may lack it): "...:rip" + "TVDHold:" would name
  // the sibling "...:ripTVDHold:".
  std::string path = *sub == '\0' ? AsFolderPath(baseFolder) : SubFolderPath(baseFolder, sub);
  // Callers may append a file name directly, so a result that is empty or lacks the closing ":" is
  // refused.
  if (path.empty() || path.back() != ':') return false;
  folder = std::move(path);
  return true;
}
