/*
 * Holds the view's status values, colours and window and tool bar placements in memory and moves
 * them to and from fixed-offset records through CDataBase. Status integers are driven by one table
 * that gives each its place, default and accepted values. Attach loads over the defaults, and
 * stored values that fail their check are ignored one by one. Later changes go through setters
 * that save at once, except that placements are first merged and written only when something
 * differs.
 */
#include "foundation/StatusRecords.h"

#include <climits>
#include <cstring>

#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"

namespace {

// The 32-bit fields with their defaults and load checks. A field with `pair`
// set takes exactly lo or hi; the others take lo to hi.
struct IntField {
  // Byte offset in the stored record; divided by 4 it is also the index into ints_, so byte 8
  // would be slot 2. It therefore has to be a multiple of 4.
  int32_t offset;
  int32_t defaultValue;
  int32_t lo;
  int32_t hi;
  bool pair;
  // False for a field that is written but not read back: kStatusHoldMode begins at its default
  // whatever the record holds.
  bool loaded;
};

// As the upper bound it excludes nothing. Together with a lower bound of 0 it refuses only
// negative values, and with INT32_MIN it refuses none.
constexpr int32_t kAny = INT32_MAX;
// Adding a row is enough for a field to get its default, to be loaded and stored, and to be open
// to GetValue and SetValue.
constexpr IntField kIntFields[] = {
    {kStatusNegative, 1, 1, 2, true, true},
    {kStatusBlackHalf, 1, 1, 2, true, true},
    {kStatusAllHalf, 1, 1, 3, true, true},
    {kStatusGrey, 1, 1, 2, true, true},
    {kStatusInkLimitOverlay, 1, 1, 2, true, true},
    {kStatusDotGainApplied, 2, 1, 2, true, true},
    {kStatusDotGainWindow, 2, 1, 2, true, true},
    {kStatusDotGainSet, 0, 0, kAny, false, true},
    {kStatusToneCurvesApplied, 2, 1, 2, true, true},
    {kStatusToneCurveWindow, 2, 1, 2, true, true},
    {kStatusToneCurveSet, 0, 0, kAny, false, true},
    {kStatusSelectionSet, 0, 0, kAny, false, true},
    {kStatusSelectionWindow, 2, 1, 2, true, true},
    {kStatusSeparationCompare, 2, 1, 2, true, true},
    {kStatusGamutWarning, 2, 1, 2, true, true},
    {kStatusDuplexWindow, 2, 1, 2, true, true},
    {kStatusBackMirror, 1, 1, 5, true, true},
    {kStatusSquarePixels, 1, 1, 2, true, true},
    {kStatusAspectMode, 1, 1, 3, false, true},
    {kStatusRoamSpeed, 1, 1, 3, false, true},
    {kStatusOrientation, 0, 0, 7, false, true},
    {kStatusSpectralWindow, 2, 1, 2, true, true},
    {kStatusPaperReadingWindow, 2, 1, 2, true, true},
    {kStatusSpectralSet, 0, 0, kAny, false, true},
    {kStatusLightSourceWindow, 2, 1, 2, true, true},
    {kStatusLightSourceSet, 0, 0, kAny, false, true},
    {kStatusInfoTabs, 1, 1, 2, true, true},
    {kStatusToolsWindow, 2, 1, 2, true, true},
    {kStatusMagnifierWindow, 2, 1, 2, true, true},
    {kStatusPageList, 1, 1, 2, true, true},
    {kStatusSeparationsWindow, 2, 1, 2, true, true},
    {kStatusRulers, 2, 1, 2, true, true},
    {kStatusGridMode, 1, 1, 2, true, true},
    {kStatusSidePanel, 1, 1, 2, true, true},
    {kStatusHoldMode, 1, 0, 2, false, false},
    {kStatusJobSortOrder, 3, 1, 3, false, true},
    {kStatusUnused476, 1, INT32_MIN, kAny, false, true},
    {kStatusUnused480, 1, INT32_MIN, kAny, false, true},
};

bool Passes(const IntField& f, int32_t value) {
  // With lo 1 and hi 3, kStatusAllHalf takes 1 or 3 but not 2, while kStatusAspectMode, which is
  // no pair, takes 2 as well.
  if (f.pair) return value == f.lo || value == f.hi;
  return value >= f.lo && value <= f.hi;
}

// Guards the indexing of ints_: an offset outside the table, such as that of a float or a colour,
// is refused before it is divided.
bool KnownField(int32_t offset) {
  for (const IntField& f : kIntFields)
    if (f.offset == offset) return true;
  return false;
}

bool InUnit(float v) {
  return v >= 0.0f && v <= 1.0f;
}  // false for NaN

}  // namespace

// ---- Colours ----

SStatusColor SStatusColor::Make(float red, float green, float blue) {
  // Bytes not written below keep the initial contents of SStatusColor. The components go to 88, 92
  // and 96, where Red, Green and Blue read them.
  SStatusColor color;
  RecordWriter w(color.bytes);
  w.U32(0, 0x434C0003);
  w.I32(4, -1);
  w.F32(88, red);
  w.F32(92, green);
  w.F32(96, blue);
  return color;
}

float SStatusColor::Red() const {
  return RecordReader(bytes).F32(88);
}
float SStatusColor::Green() const {
  return RecordReader(bytes).F32(92);
}
float SStatusColor::Blue() const {
  return RecordReader(bytes).F32(96);
}
// Load uses this to decide whether a stored colour may replace the current one; one component
// outside 0 to 1 rejects the whole colour.
bool SStatusColor::HasValidComponents() const {
  return InUnit(Red()) && InUnit(Green()) && InUnit(Blue());
}

// ---- Status record ----

CStatusRecord::CStatusRecord()
    : inkLimit1Color_(SStatusColor::Make(1, 0, 0)),
      inkLimit2Color_(SStatusColor::Make(0, 1, 0)),
      paperColor_(SStatusColor::Make(1, 1, 1)) {
  // Fills only the slots named in the table. This has to come before Load, which leaves a slot
  // alone when its stored value is refused.
  for (const IntField& f : kIntFields) ints_[f.offset / 4] = f.defaultValue;
}

void CStatusRecord::Attach(CDataBase* store) {
  store_ = store;
  Load();
}

// Returns true on every path: with no store, no record or a different tag, the current values
// simply stay.
bool CStatusRecord::Load() {
  if (store_ == nullptr) return true;
  std::array<uint8_t, kStatusStoredSize> bytes{};
  if (!store_->ReadStatus(bytes)) return true;
  RecordReader r(bytes);
  if (r.U32(0) != kTag) return true;

  // Each field is judged alone, so one bad value costs only that field and not the rest of the
  // record.
  for (const IntField& f : kIntFields) {
    int32_t value = r.I32(static_cast<size_t>(f.offset));
    if (f.loaded && Passes(f, value)) ints_[f.offset / 4] = value;
  }
  float grid = r.F32(156);
  // NaN fails both comparisons and is ignored. SetGridSpacing limits to 999, so what it stores
  // passes here.
  if (grid >= 0.0f && grid < 1000.0f) gridSpacing_ = grid;
  if (r.U32(160) <= 999) inkLimit1_ = r.U32(160);
  if (r.U32(264) <= 99) inkLimit2_ = r.U32(264);
  float density = r.F32(468);
  if (InUnit(density)) densityScale_ = density;
  // Records written before the aperture was kept hold 0 there.
  if (r.U32(472) >= 1 && r.U32(472) <= 99) aperture_ = r.U32(472);

  // Takes a colour as a whole block of kSize bytes, so the parts of the record beyond the three
  // components are carried over too.
  auto takeColor = [&](size_t offset, SStatusColor& color) {
    SStatusColor stored;
    std::memcpy(stored.bytes.data(), bytes.data() + offset, SStatusColor::kSize);
    if (stored.HasValidComponents()) color = stored;
  };
  takeColor(kStatusInkLimit1Color, inkLimit1Color_);
  takeColor(kStatusInkLimit2Color, inkLimit2Color_);
  takeColor(kStatusPaperColor, paperColor_);
  return true;
}

// Writes each value at the offset where Load reads it; the two have to change together. Fields
// marked as not loaded are written as well.
void CStatusRecord::ToRecord(std::span<uint8_t, kStatusStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.U32(0, kTag);
  for (const IntField& f : kIntFields) w.I32(static_cast<size_t>(f.offset), ints_[f.offset / 4]);
  w.F32(156, gridSpacing_);
  w.U32(160, inkLimit1_);
  w.Bytes(kStatusInkLimit1Color, inkLimit1Color_.bytes);
  w.U32(264, inkLimit2_);
  w.Bytes(kStatusInkLimit2Color, inkLimit2Color_.bytes);
  w.Bytes(kStatusPaperColor, paperColor_.bytes);
  w.F32(468, densityScale_);
  w.U32(472, aperture_);
  w.Pointer(484);
}

bool CStatusRecord::Save() {
  // Without a store the setters still change the values in memory and report success.
  if (store_ == nullptr) return true;
  // Zeroed first, so bytes that ToRecord does not write are stored as 0 and not as leftover
  // memory.
  std::array<uint8_t, kStatusStoredSize> bytes{};
  ToRecord(bytes);
  return store_->WriteStatus(bytes);
}

int32_t CStatusRecord::GetValue(StatusField field) const {
  // The 0 for an unknown field looks the same as a real 0, which is for instance the default of
  // kStatusDotGainSet.
  if (!KnownField(field)) return 0;
  return ints_[field / 4];
}

bool CStatusRecord::SetValue(StatusField field, int32_t value) {
  if (!KnownField(field)) return false;
  // The table's limits are not applied here but in Load, so a value outside them is kept in memory
  // and written, yet not taken back from the record.
  ints_[field / 4] = value;
  return Save();
}

bool CStatusRecord::SetGridSpacing(float spacing) {
  // Written as a negated test so that NaN lands here too: -5 becomes 0, 1200 becomes 999 and 12.5
  // stays.
  if (!(spacing > 0.0f))
    spacing = 0.0f;  // negative values (and NaN) mean automatic
  else if (spacing > 999.0f)
    spacing = 999.0f;
  gridSpacing_ = spacing;
  return Save();
}

bool CStatusRecord::SetInkLimit1(uint32_t percent) {
  // Load accepts 0 to 999 for this value and 0 to 99 for the second limit.
  inkLimit1_ = percent;
  return Save();
}

bool CStatusRecord::SetInkLimit2(uint32_t percent) {
  inkLimit2_ = percent;
  return Save();
}

bool CStatusRecord::SetDensityScale(float scale) {
  // Load accepts 0 to 1.
  densityScale_ = scale;
  return Save();
}

bool CStatusRecord::SetAperture(uint32_t pixels) {
  // Load accepts 1 to 99.
  aperture_ = pixels;
  return Save();
}

// Returns a reference to the member, so a caller that keeps it sees later SetColor changes. Any
// field other than the two ink limits yields the paper colour.
const SStatusColor& CStatusRecord::GetColor(StatusColorField field) const {
  switch (field) {
    case kStatusInkLimit1Color:
      return inkLimit1Color_;
    case kStatusInkLimit2Color:
      return inkLimit2Color_;
    default:
      return paperColor_;
  }
}

bool CStatusRecord::SetColor(StatusColorField field, const SStatusColor& color) {
  switch (field) {
    case kStatusInkLimit1Color:
      inkLimit1Color_ = color;
      break;
    case kStatusInkLimit2Color:
      inkLimit2Color_ = color;
      break;
    case kStatusPaperColor:
      paperColor_ = color;
      break;
    // Unlike GetColor, an unknown field is refused here, so it cannot overwrite the paper colour,
    // and nothing is saved.
    default:
      return false;
  }
  return Save();
}

// ---- Window placements ----

void WindowPlacement::ToRecord(std::span<uint8_t, kWindowPlacementStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.I32(0, mask);
  w.I32(4, storedParts);
  w.I32(8, zoomState);
  w.I32(12, left);
  w.I32(16, top);
  w.I32(20, width);
  w.I32(24, height);
}

void WindowPlacement::FromRecord(std::span<const uint8_t, kWindowPlacementStoredSize> bytes) {
  RecordReader r(bytes);
  mask = r.I32(0);
  storedParts = r.I32(4);
  zoomState = r.I32(8);
  left = r.I32(12);
  top = r.I32(16);
  width = r.I32(20);
  height = r.I32(24);
}

// Leaves out stored and autoDock, so a placement that differs only in those counts as the same and
// triggers neither a merge nor a save.
bool ToolBarPlacement::SamePlace(const ToolBarPlacement& other) const {
  return floating == other.floating && hidden == other.hidden &&
         floatingLeft == other.floatingLeft && floatingTop == other.floatingTop &&
         dockedX == other.dockedX;
}

// Bytes 2 and 3 are skipped, which keeps the 32-bit values at multiples of 4.
void ToolBarPlacement::ToRecord(std::span<uint8_t, kToolBarPlacementStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.U8(0, stored);
  w.U8(1, autoDock);
  w.I32(4, floatingLeft);
  w.I32(8, floatingTop);
  w.I32(12, dockedX);
  w.U8(16, floating);
  w.U8(17, hidden);
}

void ToolBarPlacement::FromRecord(std::span<const uint8_t, kToolBarPlacementStoredSize> bytes) {
  RecordReader r(bytes);
  stored = r.U8(0);
  autoDock = r.U8(1);
  floatingLeft = r.I32(4);
  floatingTop = r.I32(8);
  dockedX = r.I32(12);
  floating = r.U8(16);
  hidden = r.U8(17);
}

CWindowSettings::CWindowSettings() {
  // One mask per window, in window order. MergePlacement accepts a placement only when its mask
  // equals the one set here, so changing a mask makes records stored with the old one be ignored.
  static constexpr int32_t kMasks[kWindowCount] = {0x12, 0x2, 0x1, 0x1, 0x1, 0x1,
                                                   0x1,  0x1, 0x2, 0x1, 0x1};
  for (int32_t n = 0; n < kWindowCount; ++n) windows_[n].mask = kMasks[n];
}

void CWindowSettings::Attach(CDataBase* store) {
  store_ = store;
  Load();
}

bool CWindowSettings::Load() {
  if (store_ == nullptr) return false;
  for (int32_t n = 0; n < kWindowCount; ++n) {
    std::array<uint8_t, kWindowPlacementStoredSize> bytes{};
    // A window without a record keeps what it has, and the loop goes on to the next one.
    if (!store_->ReadWindowPlacement(bytes, n)) continue;
    WindowPlacement stored;
    stored.FromRecord(bytes);
    MergePlacement(n, stored);
  }
  for (int32_t n = 0; n < kToolBarCount; ++n) {
    std::array<uint8_t, kToolBarPlacementStoredSize> bytes{};
    if (!store_->ReadToolBarPlacement(bytes, n)) continue;
    ToolBarPlacement stored;
    stored.FromRecord(bytes);
    if (!stored.SamePlace(toolBars_[n])) {
      toolBars_[n] = stored;
      // Set after the copy, because the copy brings along the flag from the record.
      toolBars_[n].stored = 1;
    }
  }
  return true;
}

// Writes every window and tool bar, not just the changed one, and stops at the first failure;
// records written before it remain. Without a store it reports false, unlike CStatusRecord::Save.
bool CWindowSettings::Save() {
  if (store_ == nullptr) return false;
  for (int32_t n = 0; n < kWindowCount; ++n) {
    std::array<uint8_t, kWindowPlacementStoredSize> bytes{};
    windows_[n].ToRecord(bytes);
    if (!store_->WriteWindowPlacement(bytes, n)) return false;
  }
  for (int32_t n = 0; n < kToolBarCount; ++n) {
    std::array<uint8_t, kToolBarPlacementStoredSize> bytes{};
    toolBars_[n].ToRecord(bytes);
    if (!store_->WriteToolBarPlacement(bytes, n)) return false;
  }
  return true;
}

bool CWindowSettings::GetPlacement(int32_t n, WindowPlacement* out) const {
  // On false, *out is left untouched.
  if (n < 0 || n >= kWindowCount || out == nullptr) return false;
  *out = windows_[n];
  return true;
}

bool CWindowSettings::GetToolBarPlacement(int32_t n, ToolBarPlacement* out) const {
  if (n < 0 || n >= kToolBarCount || out == nullptr) return false;
  *out = toolBars_[n];
  return true;
}

// Position, size and zoom are merged separately: a part is taken when the incoming placement marks
// it as stored and it is new or different here. Parts it does not mark keep their present values.
// The result tells whether anything changed.
bool CWindowSettings::MergePlacement(int32_t n, const WindowPlacement& in) {
  if (n < 0 || n >= kWindowCount) return false;
  WindowPlacement& entry = windows_[n];
  if (in.mask != entry.mask) return false;
  bool changed = false;
  // The flag is tested along with the numbers, so a first position of 0, 0 counts as a change even
  // though the fields may already be 0. A stored 10, 20 followed by 10, 20 does not.
  if ((in.storedParts & kPlacedPosition) != 0 && !((entry.storedParts & kPlacedPosition) != 0 &&
                                                   entry.left == in.left && entry.top == in.top)) {
    entry.storedParts |= kPlacedPosition;
    entry.left = in.left;
    entry.top = in.top;
    changed = true;
  }
  if ((in.storedParts & kPlacedSize) != 0 &&
      !((entry.storedParts & kPlacedSize) != 0 && entry.width == in.width &&
        entry.height == in.height)) {
    entry.storedParts |= kPlacedSize;
    entry.width = in.width;
    entry.height = in.height;
    changed = true;
  }
  if ((in.storedParts & kPlacedZoom) != 0 &&
      !((entry.storedParts & kPlacedZoom) != 0 && entry.zoomState == in.zoomState)) {
    entry.storedParts |= kPlacedZoom;
    entry.zoomState = in.zoomState;
    changed = true;
  }
  return changed;
}

bool CWindowSettings::SetPlacement(int32_t n, const WindowPlacement& placement) {
  // No change means no write. True is also returned when the merge refused the window number or
  // the mask, so it does not prove that the placement was taken.
  if (!MergePlacement(n, placement)) return true;
  return Save();
}

bool CWindowSettings::MergeToolBarPlacement(int32_t n, const ToolBarPlacement& in) {
  if (n < 0 || n >= kToolBarCount) return false;
  ToolBarPlacement& entry = toolBars_[n];
  // Tool bars are replaced as a whole, not part by part; autoDock is therefore taken over only
  // along with a changed place.
  if (in.SamePlace(entry)) return false;
  entry.stored = 1;
  entry.autoDock = in.autoDock;
  entry.floatingLeft = in.floatingLeft;
  entry.floatingTop = in.floatingTop;
  entry.dockedX = in.dockedX;
  entry.floating = in.floating;
  entry.hidden = in.hidden;
  return true;
}

bool CWindowSettings::SetToolBarPlacement(int32_t n, const ToolBarPlacement& placement) {
  // Same rule as for windows: an unchanged place or an unknown tool bar number gives true without
  // a write.
  if (!MergeToolBarPlacement(n, placement)) return true;
  return Save();
}
