// The core's selection sets: which set is current, storing the roam pane's
// rectangles into it (on every change, before a set or tool change and when
// the page closes), choosing or creating a set from the popup, the
// selection-set window switch, and the rectangles handed to the crop of the
// operation dialog.
//
// "Default" (position 0) never keeps rectangles and the last position,
// "<New...>", creates a set when chosen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/SetNames.h"
#include "app/Veltrane.h"
#include "foundation/RecordBytes.h"
#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "views/RoamBase.h"

namespace {

// Pixels truncated toward zero, clamped to 32 bits (not a number: 0).
int32_t TruncatedPixels(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

bool CVeltrane::IsStoredSelectionSet(int32_t index) const {
  return index > 0 && index < selectionSets_->GetCount() - 1;
}

void CVeltrane::StoreSelectionSet() {
  if (!IsStoredSelectionSet(selectedSelectionSet_)) return;
  // Without a page the pane holds none of the set's rectangles: storing
  // them would empty the set.
  CRoamBase* view = GetRoamView();
  if (!view || !view->IsAttached()) return;
  SSelectionSet set = selectionSets_->GetSet(selectedSelectionSet_);
  view->SaveSelectionSet(set.selection, set.horizontalResolution, set.verticalResolution);
  selectionSets_->SetSet(selectedSelectionSet_, set);
  selectionSets_->Save();
}

void CVeltrane::StoreViewSelection() {
  StoreSelectionSet();
  FillSelectionSetMenu(selectionSets_.get(), selectedSelectionSet_);
}

void CVeltrane::LoadViewSelection() {
  CRoamBase* view = GetRoamView();
  if (!roamManager_ || !view || !view->IsAttached()) return;
  if (IsStoredSelectionSet(selectedSelectionSet_)) {
    const SSelectionSet& set = selectionSets_->GetSet(selectedSelectionSet_);
    view->LoadSelectionSet(&set.selection, set.horizontalResolution, set.verticalResolution);
  } else {
    view->LoadSelectionSet(nullptr, 0, 0);
  }
}

void CVeltrane::SelectSelectionSetIndex(int32_t index) {
  const int32_t count = selectionSets_->GetCount();
  if (index < 0 || index >= count) return;
  if (index != selectedSelectionSet_) StoreSelectionSet();
  if (index == count - 1) {
    // "<New...>": the popup shows the current set while the name is asked.
    SelectSelectionSet(selectedSelectionSet_, false);
    std::string name;
    if (!AskSelectionSetName(name)) return;
    SSelectionSet set;
    set.SetName(FittedName(name).c_str());
    const int32_t at = std::max(selectedSelectionSet_, 0) + 1;
    if (!selectionSets_->InsertSet(at, set)) return;
    selectionSets_->Save();
    selectedSelectionSet_ = at;
    FillSelectionSetMenu(selectionSets_.get(), selectedSelectionSet_);
  } else {
    selectedSelectionSet_ = index;
  }
  status_->SetValue(kStatusSelectionSet, selectedSelectionSet_);
  SelectSelectionSet(selectedSelectionSet_, IsStoredSelectionSet(selectedSelectionSet_));
  if (pageShown_) {
    LoadViewSelection();
    Rotate(GeometryChange::kNone);
  }
}

void CVeltrane::CollectSelectionRects(CTVDArray<SSelectionRectEntry>& list, double xResolution,
                                      double yResolution) {
  for (int32_t i = 0; i < selectionSets_->GetCount(); ++i) {
    const SSelectionSet& set = selectionSets_->GetSet(i);
    const int32_t count = std::clamp(set.selection.count, 0, SelectionRectList::kCapacity);
    if (count == 0) continue;
    const int32_t current = set.selection.current;
    const auto& r = set.selection.rects[current >= 0 && current < count ? current : count - 1];
    // A set stored without a resolution is taken at the target's.
    const double sx = set.horizontalResolution != 0 ? xResolution / set.horizontalResolution : 1.0;
    const double sy = set.verticalResolution != 0 ? yResolution / set.verticalResolution : 1.0;
    SSelectionRectEntry entry;
    SetTextField(entry.name, std::string(set.name, strnlen(set.name, sizeof set.name)).c_str());
    entry.left = TruncatedPixels(sx * r.left);
    entry.top = TruncatedPixels(sy * r.top);
    entry.width = TruncatedPixels(sx * (r.right - r.left));
    entry.height = TruncatedPixels(sy * (r.bottom - r.top));
    if (!list.Add(entry)) return;
  }
}
