/*
 * Holds one parameter blob, a header followed by NUL-terminated strings, and reads it as numbered
 * records, marked blocks or marked lists. SetParamBlob replaces the text and drops the cursors,
 * offsets and parsed page setup taken from the old one. The block parsers find a block by marker
 * and owner name through ReadBlock and copy its values into fields_, which Fields and the
 * page-setup tests read. ParsePageSetup has to run before the device block parsers, because
 * reading another page setup resets what they filled. CModelLock guards this shared state.
 */
#include "Common/ActionParamList/ActionParamList.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "Common/Convert/Convert.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/StdStr/StdStr.h"

using namespace params;

namespace {

using rpc::Get16;
using rpc::Get32;

constexpr size_t npos = std::string_view::npos;
// NULs after the copied text, so that its last string always ends.
constexpr size_t kTrailingNuls = 3;

// These numbers go to ConvertToIntFromDouble as its unit arguments, so they have to match the
// codes it uses.
enum : int32_t { kMillimetre = 1, kInch = 2, kMicrometre = 7 };

// A length text in micrometres, truncated toward zero.
int32_t Micrometres(const std::string& text, int32_t unit) {
  int32_t result = 0;
  // atof reads the leading number and gives 0 for text without one, so an empty value becomes a
  // zero length.
  ConvertToIntFromDouble(std::atof(text.c_str()), result, unit, kMicrometre);
  return result;
}

// Only the exact unit text "Inches" selects inches.
int32_t UnitOf(const std::string& unitText) {
  std::string working = "unknown";
  if (!unitText.empty()) working = unitText;
  return working == "Inches" ? kInch : kMillimetre;
}

// The match is exact: "True" or an empty value gives "Off".
const char* OnOff(std::string_view text) {
  return text == "true" ? "On" : "Off";
}

// The OKI C941 block's booleans: anything but "false", in any case, is true.
bool TrueUnlessFalse(const std::string& text) {
  return !SameClientTextNoCase(text, "false");
}

}  // namespace

// The text of a blob: strings within `size` bytes; a string that would run
// past the end stops there.
struct CActionParamList::Text {
  // A Text owns nothing; it points into a blob and is usable only while that blob stays unchanged.
  const char* bytes = nullptr;
  size_t size = 0;

  std::string_view At(size_t pos) const {
    // A position past the end reads as an empty string, which lets callers step on without
    // checking the bounds first.
    if (pos >= size) return {};
    return {bytes + pos, strnlen(bytes + pos, size - pos)};
  }

  // The next string equal to `marker` at or after `pos`. Record ends are
  // stepped over; the scan ends two bytes before the end of the text.
  size_t FindMarker(size_t pos, std::string_view marker) const {
    // The test for size >= 2 comes first because size is unsigned, and size - 2 would wrap to a
    // huge limit for a shorter text.
    while (size >= 2 && pos < size - 2) {
      const std::string_view s = At(pos);
      if (s == marker) return pos;
      size_t next = pos + s.size() + 1;
      // The string's own NUL is already passed here; a second NUL is the empty string that ends a
      // record, and one such NUL is skipped.
      if (next < size && bytes[next] == 0) ++next;
      if (next >= size) break;
      pos = next;
    }
    return npos;
  }

  size_t LastMarker(std::string_view marker) const {
    size_t last = npos;
    // Searching again from at + 1 starts inside the marker just found, so the same hit is not
    // returned twice.
    for (size_t at = FindMarker(0, marker); at != npos; at = FindMarker(at + 1, marker)) last = at;
    return last;
  }
};

CActionParamList::CActionParamList() {
  ResetFields();
}

// The size comes from the header word at offset 8 and leaves out the trailing NULs. Without a blob
// the result is a null pointer with size 0, which At accepts.
CActionParamList::Text CActionParamList::BlobText() const {
  if (blob_.empty()) return {};
  return {reinterpret_cast<const char*>(blob_.data() + kBlobHeaderSize), Get32(blob_.data() + 8)};
}

void CActionParamList::ResetFields() {
  // With the name cleared, the next ParsePageSetup reads the blob again even if it is given the
  // same name as before.
  parsedPageSetup_.clear();
  // Positions count from 1, as in the blocks, so entry 0 stays unused.
  for (int i = 1; i <= 21; ++i) fields_.pageSetup[static_cast<size_t>(i)] = kNone;
  fields_.pageSetup[14] = kDisabled;
  fields_.pageSetup[15].clear();
  fields_.scaling.reset();
  ResetDeviceFields();
}

void CActionParamList::ResetDeviceFields() {
  for (int i = 1; i <= 8; ++i) fields_.oki[static_cast<size_t>(i)] = kNone;
  fields_.horizontalOffset = fields_.verticalOffset = 0;
  fields_.printQuality.reset();
  fields_.collate.reset();
  fields_.mediaSizeName.reset();
  fields_.mediaWidth = fields_.mediaLength = 0;
  fields_.centreOnMediaWidth.reset();
  fields_.centreOnMediaLength.reset();
  fields_.topMargin = fields_.bottomMargin = fields_.leftMargin = fields_.rightMargin = 0;
}

// Null, too short or zero-length input returns 0 and leaves the held blob and fields as they were.
// A length beyond the available bytes is refused, also without a change.
int CActionParamList::SetParamBlob(const uint8_t* blob, size_t available) {
  if (!blob || available < kBlobHeaderSize) return 0;
  const uint32_t length = Get32(blob + 8);
  if (length == 0) return 0;
  // The header size is subtracted on the right, where the check above rules out wrapping; adding
  // it to a length read from the blob could overflow.
  if (length > available - kBlobHeaderSize) return qoerr::kInvalidArgument;
  std::vector<uint8_t> copy;
  try {
    // The copy is built before the lock is taken, so the lock is held only for the swap.
    copy.assign(kBlobHeaderSize + length + kTrailingNuls, 0);
  } catch (const std::bad_alloc&) {
    // When memory runs out the old blob is dropped too, so later reads find no blob instead of the
    // previous parameters.
    CModelLock lock;
    blob_.clear();
    blockOffsets_.clear();
    ResetFields();
    return qoerr::kOutOfMemory;
  }
  // Bytes 6 and 7 are not copied and stay zero from the assign above.
  std::memcpy(copy.data(), blob, 6);  // first word, kind, byte, layout
  std::memcpy(copy.data() + 8, blob + 8, 8 + length);
  CModelLock lock;
  blob_ = std::move(copy);
  // Cached offsets and cursors are positions in the old text and would point at unrelated strings
  // in the new one.
  blockOffsets_.clear();
  ResetFields();
  recordNumber_ = 0;
  recordCursor_ = 0;
  openList_.clear();
  listCursor_ = 0;
  return 0;
}

bool CActionParamList::HasBlob() const {
  CModelLock lock;
  return !blob_.empty();
}

// The bytes include the header and the trailing NULs; without a blob the vector is empty.
std::vector<uint8_t> CActionParamList::BlobCopy() const {
  CModelLock lock;
  return blob_;
}

// Two blobs of kRipKind are equal when their text matches up to the last page-setup marker, which
// must sit at the same offset in both; what follows it is ignored. Other kinds are compared by
// text size alone. Input that cannot be compared gives -1.
int CActionParamList::CompareParams(const uint8_t* other, size_t available) const {
  CModelLock lock;
  if (!other || blob_.empty() || available < kBlobHeaderSize) return -1;
  const uint32_t otherLength = Get32(other + 8);
  if (otherLength > available - kBlobHeaderSize) return -1;
  const Text mine = BlobText();
  const Text theirs{reinterpret_cast<const char*>(other + kBlobHeaderSize), otherLength};
  if (Get16(blob_.data() + 2) != kRipKind || Get16(other + 2) != kRipKind)
    return mine.size == theirs.size ? 0 : -1;
  const size_t a = mine.LastMarker(kPageSetupMarker);
  const size_t b = theirs.LastMarker(kPageSetupMarker);
  if (a == npos || b == npos || a != b) return -1;
  for (size_t i = 0; i < a; ++i) {
    // The casts make bytes above 127 order as 128 to 255 whether or not char is signed.
    const int d =
        static_cast<unsigned char>(mine.bytes[i]) - static_cast<unsigned char>(theirs.bytes[i]);
    if (d != 0) return d;
  }
  return 0;
}

// ---- Numbered string records ------------------------------------------------------

int CActionParamList::GetRecordCount() const {
  CModelLock lock;
  return blob_.empty() ? 0 : static_cast<int>(Get32(blob_.data() + 12));
}

// Walks the strings from the start, counting an empty one as the end of a record. With the strings
// a, b, empty, c and n = 2, the walk passes offsets 0, 2 and 4 and finds "c" at 5. The cursor then
// stands at 7 for GetNextString.
std::optional<std::string> CActionParamList::GetFirstString(int n) {
  CModelLock lock;
  const Text text = BlobText();
  if (blob_.empty() || n <= 0 || static_cast<uint32_t>(n) > Get32(blob_.data() + 12) ||
      text.size == 0)
    return std::nullopt;
  size_t pos = 0;
  for (int record = 1; record < n;) {
    const std::string_view s = text.At(pos);
    pos += s.size() + 1;
    if (s.empty()) ++record;
    if (pos >= text.size) return std::nullopt;
  }
  const std::string_view first = text.At(pos);
  recordNumber_ = n;
  recordCursor_ = pos + first.size() + 1;
  return std::string(first);
}

// Continues only the record that GetFirstString opened last; another number gives nothing. The
// cursor stays on the empty string that ends the record, so further calls keep returning nothing.
std::optional<std::string> CActionParamList::GetNextString(int n) {
  CModelLock lock;
  if (blob_.empty() || n != recordNumber_) return std::nullopt;
  const std::string_view s = BlobText().At(recordCursor_);
  if (s.empty()) return std::nullopt;
  recordCursor_ += s.size() + 1;
  return std::string(s);
}

// ---- Marked blocks --------------------------------------------------------------------

bool CActionParamList::CanParseBlocks() const {
  return !blob_.empty() && Get32(blob_.data() + 12) >= 2 && Get32(blob_.data() + 8) != 0 &&
         blob_[5] == kMarkedLayout;
}

// Scans the text once per marker and keeps the result until SetParamBlob clears it; a marker that
// is not found is remembered as an empty table. This const method fills the cache, so callers must
// hold the model lock.
const CActionParamList::BlockOffsets& CActionParamList::OffsetsOf(std::string_view marker) const {
  if (const auto found = blockOffsets_.find(marker); found != blockOffsets_.end())
    return found->second;
  BlockOffsets offsets;
  const Text text = BlobText();
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.FindMarker(pos, marker);
    if (hit == npos) break;
    // A block is its marker, its owner's name and then its values. Marker "M" at 0 with owner "A"
    // puts the name at 2 and the first value at 4, which is the offset stored.
    const size_t owner = hit + marker.size() + 1;
    const std::string_view ownerName = text.At(owner);
    pos = owner + ownerName.size() + 1;
    offsets.emplace(std::string(ownerName), pos);
    if (pos >= text.size) break;
  }
  return blockOffsets_.emplace(std::string(marker), std::move(offsets)).first->second;
}

size_t CActionParamList::FindBlock(std::string_view marker, std::string_view name) const {
  const BlockOffsets& offsets = OffsetsOf(marker);
  const auto found = offsets.find(name);
  return found != offsets.end() ? found->second : npos;
}

// Needs room for count + 1 views, as values count from 1. An empty value still takes its position,
// and values past the end of the text come back empty. The views point into blob_, so they hold
// only while the caller keeps the lock.
bool CActionParamList::ReadBlock(const char* marker, std::string_view name, size_t count,
                                 std::string_view* positions) const {
  if (!CanParseBlocks()) return false;
  size_t pos = FindBlock(marker, name);
  if (pos == npos) return false;
  const Text text = BlobText();
  positions[0] = {};  // from 1
  for (size_t i = 1; i <= count; ++i) {
    positions[i] = text.At(pos);
    pos += positions[i].size() + 1;
  }
  return true;
}

bool CActionParamList::ReadBlock(const char* marker, const std::string& name, size_t count,
                                 std::vector<std::string>& positions) const {
  std::vector<std::string_view> views(count + 1);
  if (!ReadBlock(marker, name, count, views.data())) return false;
  positions.assign(views.begin(), views.end());
  return true;
}

void CActionParamList::SetOffsets(const std::string& h, const std::string& v,
                                  const std::string& unit) {
  fields_.horizontalOffset = Micrometres(h, UnitOf(unit));
  fields_.verticalOffset = Micrometres(v, UnitOf(unit));
}

void CActionParamList::ParsePageSetup(const std::string& name) {
  CModelLock lock;
  // Asking for the page setup already parsed returns here and keeps the device fields filled since
  // then.
  if (!parsedPageSetup_.empty() && name == parsedPageSetup_) return;
  // The device blocks' fields belong to the page setup parsed before: they
  // never answer for this one.
  ResetDeviceFields();
  // Read in place and copied into the fields' own strings: a parse makes
  // no allocation once the fields have held a page setup as long.
  std::array<std::string_view, 22> p;
  if (!ReadBlock(kPageSetupMarker, name, 21, p.data())) return;
  auto& ps = fields_.pageSetup;
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 17, 18, 19})
    ps[static_cast<size_t>(i)].assign(p[static_cast<size_t>(i)]);
  // These positions are stored as "On" or "Off", which is what IsNegativeOn and IsControlStripOn
  // compare with.
  for (int i : {9, 10, 16, 20, 21}) ps[static_cast<size_t>(i)] = OnOff(p[static_cast<size_t>(i)]);
  if (p[7].size() + p[8].size() + 3 <= 127) {
    // "<horizontal> % x <vertical> %"
    if (!fields_.scaling) fields_.scaling.emplace();
    std::string& scaling = *fields_.scaling;
    scaling.clear();
    scaling.append(p[7]).append(" % x ").append(p[8]).append(" %");
  }
  fields_.pageFeatureSwitch = OnOff(p[15]);
  // Position 14 counts only while the feature switch is on, so this has to follow the loop that
  // copies it.
  if (p[15] != "true") ps[14] = kDisabled;
  // The name is recorded only after a successful read.
  parsedPageSetup_ = name;
}

void CActionParamList::ParseOKIBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kOkiMarker, name, 8, p)) return;
  for (size_t i = 1; i <= 8; ++i) fields_.oki[i] = p[i];
}

// The unit of both offsets is the block's last value. The offset fields are shared with the other
// device blocks, so the block parsed last decides them.
void CActionParamList::ParseMSeriesBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kMSeriesMarker, name, 5, p)) return;
  SetOffsets(p[1], p[2], p[5]);
  fields_.printQuality = p[3];
  fields_.collate = p[4];
}

// Reads the value straight from the blob and leaves fields_ untouched, so asking about another
// page setup does not disturb the parsed one.
std::optional<std::string> CActionParamList::MSeriesPrintQuality(const std::string& name) const {
  CModelLock lock;
  std::string_view p[6];
  if (!ReadBlock(kMSeriesMarker, name, 5, p)) return std::nullopt;
  return std::string(p[3]);
}

// Media sizes are read as inches but margins as millimetres: a width of 10 becomes 254000, a
// margin of 10 becomes 10000.
void CActionParamList::ParseLayoutBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kLayoutMarker, name, 9, p)) return;
  fields_.mediaSizeName = p[1];
  fields_.mediaWidth = Micrometres(p[2], kInch);
  fields_.mediaLength = Micrometres(p[3], kInch);
  fields_.topMargin = Micrometres(p[4], kMillimetre);
  fields_.bottomMargin = Micrometres(p[5], kMillimetre);
  fields_.leftMargin = Micrometres(p[6], kMillimetre);
  fields_.rightMargin = Micrometres(p[7], kMillimetre);
  fields_.centreOnMediaWidth = p[8];
  fields_.centreOnMediaLength = p[9];
}

void CActionParamList::ParseHammerheadBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kHammerheadMarker, name, 4, p)) return;
  SetOffsets(p[1], p[2], p[4]);
  fields_.collate = p[3];
  // This block carries no value for position 8, so a fixed "0" is stored instead of one left by
  // another block.
  fields_.oki[8] = "0";
}

void CActionParamList::ParseAspenBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kAspenMarker, name, 4, p)) return;
  SetOffsets(p[1], p[2], p[4]);
  // The third value goes to position 8 here, where the Hammerhead block has its collate setting.
  fields_.oki[8] = p[3];
}

void CActionParamList::ParseNxMBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kNxMMarker, name, 4, p)) return;
  SetOffsets(p[1], p[2], p[4]);
  fields_.oki[8] = p[3];
}

void CActionParamList::ParseAdharaBlock(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kAdharaMarker, name, 3, p)) return;
  // With only three values in this block, the unit is the third, not the fourth.
  SetOffsets(p[1], p[2], p[3]);
  fields_.oki[8] = "0";
}

void CActionParamList::ParseOKIC941Block(const std::string& name) {
  CModelLock lock;
  std::vector<std::string> p;
  if (!ReadBlock(kOkiC941Marker, name, 14, p)) return;
  OkiC941Defaults& d = fields_.okiC941;
  // The order of this table is the order of values 1 to 9 in the block; moving an entry would
  // assign the wrong text.
  std::optional<std::string>* texts[9] = {&d.mediaSize,
                                          &d.mediaTray,
                                          &d.mediaType,
                                          &d.mediaWeight,
                                          &d.spotColor,
                                          &d.usageMethods,
                                          &d.orderOfSuperposition,
                                          &d.feedEdge,
                                          &d.outputBin};
  for (size_t i = 0; i < 9; ++i) *texts[i] = p[i + 1];
  // An empty value counts as true here, unlike the page-setup booleans, where only "true" is on.
  d.duplex = TrueUnlessFalse(p[10]);
  d.flipEdge = p[11];
  d.collate = TrueUnlessFalse(p[12]);
  d.enableMediaCheck = TrueUnlessFalse(p[13]);
  d.constraints = p[14];
}

// ---- Marked lists ---------------------------------------------------------------------

std::optional<std::string> CActionParamList::GetFirstListItem(const std::string& marker,
                                                              const std::string& name) {
  CModelLock lock;
  if (!CanParseBlocks() || marker.empty()) return std::nullopt;
  const size_t pos = FindBlock(marker, name);
  if (pos == npos) return std::nullopt;
  openList_ = marker;
  listCursor_ = pos;
  return GetNextListItem(marker);
}

std::optional<std::string> CActionParamList::GetNextListItem(const std::string& marker) {
  CModelLock lock;
  if (blob_.empty() || openList_.empty() || marker != openList_) return std::nullopt;
  const std::string_view item = BlobText().At(listCursor_);
  if (item.empty()) {
    // Reaching the end closes the list, and further calls give nothing until GetFirstListItem
    // opens one again.
    openList_.clear();
    return std::nullopt;
  }
  listCursor_ += item.size() + 1;
  return std::string(item);
}

// ---- Page-setup tests -------------------------------------------------------------------

std::string CActionParamList::PageSetupAt(int position, const char* replacement) const {
  if (replacement && *replacement) return replacement;
  CModelLock lock;
  return fields_.pageSetup[static_cast<size_t>(position)];
}

bool CActionParamList::HasTrapping(const char* text) const {
  return PageSetupAt(3, text) != kNone;
}
bool CActionParamList::IsRotated(const char* text) const {
  const std::string r = PageSetupAt(12, text);
  // Only these exact texts count as rotated; "0", or kNone before a parse, gives false.
  return r == "90" || r == "180" || r == "270";
}
bool CActionParamList::HasImposition(const char* text) const {
  return PageSetupAt(5, text) != kNone;
}
bool CActionParamList::HasCalibrationSet() const {
  return PageSetupAt(4, nullptr) != kNone;
}
bool CActionParamList::HasColorManagement() const {
  const std::string c = PageSetupAt(2, nullptr);
  // Two texts mean no colour management: the written-out choice and kNone, which also stands
  // before a parse.
  return c != "(No Color Management)" && c != kNone;
}
bool CActionParamList::IsNegativeOn() const {
  return PageSetupAt(9, nullptr) == "On";
}
bool CActionParamList::IsControlStripOn() const {
  return PageSetupAt(10, nullptr) == "On";
}
bool CActionParamList::IsOKIBlockValue7True() const {
  CModelLock lock;
  // The OKI values are stored as they come from the blob, so the test is for "true" and not "On".
  return fields_.oki[7] == "true";
}

// Returns a copy of the whole set taken under one lock, so its values belong together even if
// another parse follows.
params::ParsedFields CActionParamList::Fields() const {
  CModelLock lock;
  return fields_;
}

std::string CActionParamList::ParsedPageSetup() const {
  CModelLock lock;
  return parsedPageSetup_;
}
