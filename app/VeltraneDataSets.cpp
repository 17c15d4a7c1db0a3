// The core's side of the four data-set editors (dot-gain sets, tone-curve
// sets, ink sets, light sources): one family whose shared steps (choosing,
// creating and deleting sets and entries, the edit and store cycle, the
// palette switch) are written once over a small description of each member,
// DataSetEditor<Kind>. What differs stays with the member: the state record
// each editor shows, the tone curve's check before it is stored, spectra and
// measurements of the two spectral editors.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/CommandTable.h"
#include "app/SetNames.h"
#include "app/Veltrane.h"
#include "colour/CIE.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "colour/Scanner.h"
#include "foundation/Options.h"
#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "foundation/Xml.h"
#include "platform/core/CoreHelper.h"
#include "roam/RoamManager.h"

namespace {

// Empty tags that pick a DataSetEditor specialisation at compile time. The set type could not
// serve as the key, since ink sets and light sources are both SpectralDataSet.
struct DotGainKind {};
struct ToneCurveKind {};
struct InkSetKind {};
struct LightSourceKind {};

// Callers pass the untranslated English literal; the translation happens here, so a question must
// not be translated beforehand.
bool Ask(const char* question) {
  return AskYesNoQuestion(TranslateText(question));
}

// Built-in light sources are never deleted: what refers to them by id would
// lose them (they come back at the next start under a new id).
bool IsBuiltIn(const SpectralDataSet& set) {
  return set.builtIn != 0;
}
// Chosen for the set types that carry no built-in flag. For SpectralDataSet the plain overload
// above is the better match, so ink sets and light sources are both tested by their flag.
template <typename Set>
bool IsBuiltIn(const Set&) {
  return false;
}

}  // namespace

// ---- The members of the family ----

template <>
struct DataSetEditor<DotGainKind> {
  using Set = DotGainSet;
  using List = DotGainSetList;
  // The window field holds 1 while the palette is shown and 2 once TogglePalette has hidden it;
  // the other field receives the index of the selected set.
  static constexpr StatusField kWindow = kStatusDotGainWindow;
  static constexpr StatusField kSetIndex = kStatusDotGainSet;
  static constexpr const char* kDeleteSet = "Are you sure you want to delete this DotGain Set?";
  static constexpr const char* kDeleteEntry = "Are you sure you want to delete this DotGain Color?";
  // Entry 0 stays in the set. DeleteEntry guards the other end itself, where "<New...>" stands.
  static constexpr int32_t kFirstDeletableEntry = 1;
  // SelectEntryIndex compares this with a count that includes "<New...>", so the placeholder takes
  // up one of the places.
  static constexpr int32_t kMaxEntries = DotGainSet::kMaxEntries;

  // True means that no edit is open and the list's own set is shown; false means that the edited
  // copy counts. These accessors return references because the shared steps assign through them.
  static bool& Saved(CVeltrane& c) { return c.dotGainSaved_; }
  static int32_t& Selected(CVeltrane& c) { return c.selectedDotGainSet_; }
  static Set& Edited(CVeltrane& c) { return c.editedDotGainSet_; }
  // Dereferenced without a test: the list must exist before a shared step runs for this member.
  static List& Sets(CVeltrane& c) { return *c.dotGainSets_; }
  // This list calls the operation AddSet where the other three say InsertSet; the wrapper gives
  // the shared steps one name for it.
  static bool Insert(List& list, int32_t at, const Set& set) { return list.AddSet(at, set); }
  static void Replace(List& list, int32_t at, Set& set) { list.ReplaceSet(at, set); }
  static Set NewSet(const std::string& name) {
    Set set;
    set.SetName(name.c_str());
    return set;
  }
  static void FillMenu(CVeltrane& c) {
    c.FillDotGainSetMenu(c.dotGainSets_.get(), c.selectedDotGainSet_);
  }
  static void SelectInPopup(CVeltrane& c, int32_t index) { c.SelectDotGainSet(index); }
  static bool AskSetName(CVeltrane& c, std::string& name) { return c.AskDotGainSetName(name); }
  static bool AskEntryName(CVeltrane& c, std::string& name) { return c.AskDotGainColorName(name); }
  static void SelectEntryInPopup(CVeltrane& c, int32_t index) { c.SelectDotGainColor(index); }
  static void Show(CVeltrane& c) { c.ShowDotGainEditorState(); }
  static void Apply(CVeltrane& c) { c.ApplyDotGainSet(); }
  // With no check of its own this member never refuses a store, so SetEditMode succeeds for it in
  // both directions.
  static bool Validate(CVeltrane&) { return true; }
  // SelectSetIndex and DeleteSet call this last, after the set has been applied, and do not look
  // at the result.
  static bool AfterSetChange(CVeltrane& c) {
    c.RefreshZoomMenu();
    return true;
  }

  static int32_t EntryCount(const Set& set) { return set.GetEntryCount(); }
  static int32_t ActiveEntry(const Set& set) { return set.activeColor; }
  static void SetActiveEntry(Set& set, int32_t index) { set.SetActiveColor(index); }
  static bool InsertEntry(Set& set, int32_t at, const std::string& name) {
    DotGainEntry entry;
    entry.SetName(name.c_str());
    return set.InsertEntry(at, entry);
  }
  static bool RemoveEntry(Set& set, int32_t at) { return set.RemoveEntry(at); }
  static std::string NewEntryName() { return {}; }
};

template <>
struct DataSetEditor<ToneCurveKind> {
  using Set = ToneCurveSet;
  using List = ToneCurveSetList;
  static constexpr StatusField kWindow = kStatusToneCurveWindow;
  static constexpr StatusField kSetIndex = kStatusToneCurveSet;
  static constexpr const char* kDeleteSet = "Are you sure you want to delete this ToneCurve Set?";
  static constexpr const char* kDeleteEntry =
      "Are you sure you want to delete this ToneCurve Color?";
  static constexpr int32_t kFirstDeletableEntry = 1;
  static constexpr int32_t kMaxEntries = ToneCurveSet::kMaxCurves;

  static bool& Saved(CVeltrane& c) { return c.toneCurveSaved_; }
  static int32_t& Selected(CVeltrane& c) { return c.selectedToneCurveSet_; }
  static Set& Edited(CVeltrane& c) { return c.editedToneCurveSet_; }
  static List& Sets(CVeltrane& c) { return *c.toneCurveSets_; }
  static bool Insert(List& list, int32_t at, const Set& set) { return list.InsertSet(at, set); }
  static void Replace(List& list, int32_t at, Set& set) { list.ReplaceSet(at, set); }
  static Set NewSet(const std::string& name) {
    Set set;
    set.SetName(name.c_str());
    return set;
  }
  static void FillMenu(CVeltrane& c) {
    c.FillToneCurveSetMenu(c.toneCurveSets_.get(), c.selectedToneCurveSet_);
  }
  static void SelectInPopup(CVeltrane& c, int32_t index) { c.SelectToneCurveSet(index); }
  static bool AskSetName(CVeltrane& c, std::string& name) { return c.AskToneCurveSetName(name); }
  static bool AskEntryName(CVeltrane& c, std::string& name) {
    return c.AskToneCurveColorName(name);
  }
  static void SelectEntryInPopup(CVeltrane& c, int32_t index) { c.SelectToneCurveColor(index); }
  static void Show(CVeltrane& c) { c.ShowToneCurveEditorState(); }
  static void Apply(CVeltrane& c) { c.ApplyToneCurveSet(); }
  // The one member that can refuse a store. A refusal also stops the steps that must close the
  // edit first: choosing another set and deleting the set.
  static bool Validate(CVeltrane& c) { return c.ValidateToneCurve(); }
  static bool AfterSetChange(CVeltrane& c) {
    c.RefreshZoomMenu();
    return true;
  }

  static int32_t EntryCount(const Set& set) { return set.GetCurveCount(); }
  static int32_t ActiveEntry(const Set& set) { return set.activeCurve; }
  static void SetActiveEntry(Set& set, int32_t index) { set.SetActiveCurve(index); }
  // A new curve starts as the default one: the diagonal, not enabled.
  static bool InsertEntry(Set& set, int32_t at, const std::string& name) {
    // Taken by value: the default set is a temporary that is gone at the end of this statement, so
    // a reference to its curve would dangle.
    ToneCurve curve = ToneCurveSet().GetCurve(0);
    curve.SetName(name.c_str());
    return set.InsertCurve(at, curve);
  }
  static bool RemoveEntry(Set& set, int32_t at) { return set.RemoveCurve(at); }
  static std::string NewEntryName() { return TranslateText("Default"); }
};

template <>
struct DataSetEditor<InkSetKind> {
  using Set = SpectralDataSet;
  using List = CSpectralDataManager;
  static constexpr StatusField kWindow = kStatusSpectralWindow;
  static constexpr StatusField kSetIndex = kStatusSpectralSet;
  static constexpr const char* kDeleteSet =
      "Are you sure you want to delete this SpectralData Set?";
  static constexpr const char* kDeleteEntry =
      "Are you sure you want to delete this SpectralData Color?";
  // "Paper" and "Default" stay.
  static constexpr int32_t kFirstDeletableEntry = 2;
  static constexpr int32_t kMaxEntries = kMaxSpectralSamples;

  static bool& Saved(CVeltrane& c) { return c.inkSetSaved_; }
  static int32_t& Selected(CVeltrane& c) { return c.selectedInkSet_; }
  static Set& Edited(CVeltrane& c) { return c.editedInkSet_; }
  static List& Sets(CVeltrane& c) { return *c.inkSets_; }
  static bool Insert(List& list, int32_t at, const Set& set) { return list.InsertSet(at, set); }
  static void Replace(List& list, int32_t at, Set& set) { list.ReplaceSet(at, set); }
  static Set NewSet(const std::string& name) {
    Set set;
    // Defaults first, name second: whatever name the defaults may bring, the chosen one is what
    // remains.
    set.SetDefaultInks();
    set.SetName(name.c_str());
    return set;
  }
  static void FillMenu(CVeltrane& c) { c.FillSpectralSetMenu(c.inkSets_.get(), c.selectedInkSet_); }
  static void SelectInPopup(CVeltrane& c, int32_t index) { c.SelectSpectralSet(index); }
  static bool AskSetName(CVeltrane& c, std::string& name) { return c.AskSpectralSetName(name); }
  static bool AskEntryName(CVeltrane& c, std::string& name) { return c.AskSpectralColorName(name); }
  static void SelectEntryInPopup(CVeltrane& c, int32_t index) { c.SelectSpectralColor(index); }
  static void Show(CVeltrane& c) { c.ShowSpectralEditorState(); }
  static void Apply(CVeltrane& c) { c.ApplyInkSet(); }
  static bool Validate(CVeltrane&) { return true; }
  // Dot gain and tone curves refresh the zoom menu here; a change of ink set does not.
  static bool AfterSetChange(CVeltrane&) { return true; }

  static int32_t EntryCount(const Set& set) { return set.GetSampleCount(); }
  static int32_t ActiveEntry(const Set& set) { return set.activeSample; }
  static void SetActiveEntry(Set& set, int32_t index) { set.SetActiveSample(index); }
  static bool InsertEntry(Set& set, int32_t at, const std::string& name) {
    SpectralSample sample;
    sample.SetName(name.c_str());
    return set.InsertSample(at, sample);
  }
  static bool RemoveEntry(Set& set, int32_t at) { return set.RemoveSample(at); }
  static std::string NewEntryName() { return {}; }
};

template <>
struct DataSetEditor<LightSourceKind> {
  using Set = SpectralDataSet;
  using List = CLightSourceManager;
  // This member has no entry functions and no entry limits, so SelectEntryIndex and DeleteEntry
  // cannot be instantiated for it. A shared step that needs them must not be called with
  // LightSourceKind.
  static constexpr StatusField kWindow = kStatusLightSourceWindow;
  static constexpr StatusField kSetIndex = kStatusLightSourceSet;
  static constexpr const char* kDeleteSet =
      "Are you sure you want to delete this Light Source Set?";

  static bool& Saved(CVeltrane& c) { return c.lightSourceSaved_; }
  static int32_t& Selected(CVeltrane& c) { return c.selectedLightSource_; }
  static Set& Edited(CVeltrane& c) { return c.editedLightSource_; }
  static List& Sets(CVeltrane& c) { return *c.lightSources_; }
  static bool Insert(List& list, int32_t at, const Set& set) { return list.InsertSet(at, set); }
  static void Replace(List& list, int32_t at, Set& set) { list.ReplaceSet(at, set); }
  static Set NewSet(const std::string& name) {
    Set set;
    // As with ink sets, the default sample is put in before the name, so that the chosen name is
    // the last one written.
    set.SetDefaultLightSample();
    set.SetName(name.c_str());
    return set;
  }
  static void FillMenu(CVeltrane& c) {
    c.FillLightSourceMenu(c.lightSources_.get(), c.selectedLightSource_);
  }
  static void SelectInPopup(CVeltrane& c, int32_t index) { c.SelectLightSourceSet(index); }
  static bool AskSetName(CVeltrane& c, std::string& name) { return c.AskLightSourceSetName(name); }
  static void Show(CVeltrane& c) {
    c.ShowLightSourceEditorState();
    // The ink colours shown depend on the light.
    c.ShowSpectralEditorState();
  }
  static void Apply(CVeltrane& c) { c.ApplyLightSourceSet(); }
  static bool Validate(CVeltrane&) { return true; }
  static bool AfterSetChange(CVeltrane&) { return true; }
};

namespace {

// ---- The family's shared steps ----

template <typename Kind>
using Editor = DataSetEditor<Kind>;

// A real set of the list: neither past the end nor "<New...>".
template <typename Kind>
bool IsStoredSet(CVeltrane& c, int32_t index) {
  // With five items in the list, indexes 0 to 3 pass and 4 is "<New...>". An empty list gives an
  // upper bound of -2, so no index passes.
  return index >= 0 && index <= Editor<Kind>::Sets(c).GetCount() - 2;
}

// The set the editor shows: the edited copy while editing.
template <typename Kind>
const typename Editor<Kind>::Set& ShownSet(CVeltrane& c) {
  using E = Editor<Kind>;
  // The result is a reference to whichever set counts at the time of the call. After SetEditMode
  // has switched between the list and the copy, it has to be fetched again.
  return E::Saved(c) ? E::Sets(c).GetSet(E::Selected(c)) : E::Edited(c);
}

// Ends or begins an edit. Ending stores the copy into the list (saved) and
// applies the set; false when the member refuses the store. A refused store
// shows the editor again: the pressed toggle goes back to editing, so that
// its next press tries the store again.
template <typename Kind>
bool SetEditMode(CVeltrane& c, bool store) {
  using E = Editor<Kind>;
  // Already in the wanted mode: nothing is stored, shown or applied, and the answer is true.
  // Callers can therefore ask for a mode without first testing which one holds.
  if (E::Saved(c) == store) return true;
  if (store) {
    // Checked before the flag changes, so that a refusal leaves the edit open with its copy
    // intact.
    if (!E::Validate(c)) {
      E::Show(c);
      return false;
    }
    E::Saved(c) = true;
    const int32_t selected = E::Selected(c);
    // If the selection does not name a stored set, nothing is written to the list, but the edit
    // still ends and the set is still applied.
    if (IsStoredSet<Kind>(c, selected)) {
      E::Replace(E::Sets(c), selected, E::Edited(c));
      E::Sets(c).Save();
    }
    E::Apply(c);
  } else {
    E::Saved(c) = false;
    // The edit works on a copy of the list's set. Until the store puts it back, the list and its
    // saved file keep the old values.
    E::Edited(c) = E::Sets(c).GetSet(E::Selected(c));
  }
  E::Show(c);
  return true;
}

// Makes `change` on the shown set: the edit begins first (a value change).
template <typename Kind, typename Change>
void ChangeValue(CVeltrane& c, Change&& change) {
  using E = Editor<Kind>;
  // Copies the list's set when no edit is open; with one open it returns at once, so successive
  // changes add up in the same copy. Beginning an edit cannot be refused, hence no test of the
  // result.
  SetEditMode<Kind>(c, false);
  change(E::Edited(c));
  E::Show(c);
  E::Apply(c);
}

// Makes `change` on the shown set without beginning an edit: a set that is
// not being edited is changed in the list, which is saved.
template <typename Kind, typename Change>
void ChangeShownSet(CVeltrane& c, Change&& change) {
  using E = Editor<Kind>;
  if (!E::Saved(c)) {
    // The change stays in the copy and reaches the list when the edit is stored. Showing and
    // applying are left to the caller on both paths.
    change(E::Edited(c));
    return;
  }
  const int32_t selected = E::Selected(c);
  if (!IsStoredSet<Kind>(c, selected)) return;
  // Changed as a separate copy and handed back through Replace, so that the list takes the change
  // through its own ReplaceSet before it is saved.
  typename E::Set set = E::Sets(c).GetSet(selected);
  change(set);
  E::Replace(E::Sets(c), selected, set);
  E::Sets(c).Save();
}

// Whether a set of the list (built-in sets and "<New...>" included) carries
// the name.
template <typename Kind>
bool HoldsSetNamed(CVeltrane& c, const std::string& name) {
  using E = Editor<Kind>;
  for (int32_t i = 0; i < E::Sets(c).GetCount(); ++i)
    if (name == E::Sets(c).GetSet(i).name) return true;
  return false;
}

template <typename Kind>
void SelectSetIndex(CVeltrane& c, int32_t index) {
  using E = Editor<Kind>;
  const int32_t count = E::Sets(c).GetCount();
  if (index < 0 || index >= count) return;
  // Kept so that the popup can be put back on the old set when the store is refused or "<New...>"
  // was chosen.
  const int32_t previous = E::Selected(c);
  // The open edit has to be stored while the old index is still selected: SetEditMode writes the
  // copy to the selected position, so moving the index first would write it over another set.
  if (!SetEditMode<Kind>(c, true)) {
    E::SelectInPopup(c, previous);
    return;
  }
  if (index == count - 1) {
    // "<New...>": the popup shows the current set while the name is asked.
    // A name the list holds already is refused and asked again: sets are
    // told apart by name in the popup and in the files they are exchanged
    // in.
    E::SelectInPopup(c, previous);
    std::string name;
    for (;;) {
      // Cancelling keeps the old set selected, and the popup shows it already. An edit that was
      // open has been stored by then and stays stored.
      if (!E::AskSetName(c, name)) return;
      // Compared in its fitted form, the same form the new set is given below. A clash that arises
      // only through the fitting would be missed with the raw input.
      if (!HoldsSetNamed<Kind>(c, FittedName(name))) break;
      ShowWarningText(TranslateText("A set of this name exists already: choose another name."));
    }
    // The new set goes right behind the current one: with set 2 selected it becomes set 3. With
    // nothing selected (-1) it becomes set 1, so position 0 is not taken by a new set.
    const int32_t at = std::max(previous, 0) + 1;
    if (!E::Insert(E::Sets(c), at, E::NewSet(FittedName(name)))) return;
    E::Sets(c).Save();
    // Set before the menu is filled, because FillMenu passes the selected index along with the
    // list.
    E::Selected(c) = at;
    E::FillMenu(c);
  } else {
    E::Selected(c) = index;
  }
  E::Show(c);
  // After an insertion this is the position of the new set and not the `index` passed in, which
  // stood for "<New...>".
  c.GetStatus()->SetValue(E::kSetIndex, E::Selected(c));
  E::Apply(c);
  E::AfterSetChange(c);
}

template <typename Kind>
void DeleteSet(CVeltrane& c) {
  using E = Editor<Kind>;
  const int32_t selected = E::Selected(c);
  // The first set and "<New...>" stay: with five items only 1 to 3 can go. Set 0 therefore remains
  // as the fallback selected after a deletion.
  if (selected < 1 || selected > E::Sets(c).GetCount() - 2) return;
  if (IsBuiltIn(E::Sets(c).GetSet(selected))) return;
  // The edit is closed before the question is asked, so answering no leaves the edit stored and
  // not reopened. If the member refuses the store, the set is not deleted either.
  if (!SetEditMode<Kind>(c, true)) return;
  if (!Ask(E::kDeleteSet)) return;
  if (!E::Sets(c).RemoveSet(selected)) return;
  E::Sets(c).Save();
  // The old index would now point at the next set or at "<New...>", so the selection falls back to
  // set 0 before the menu, the editor and the page are brought up to date.
  E::Selected(c) = 0;
  E::FillMenu(c);
  E::Show(c);
  c.GetStatus()->SetValue(E::kSetIndex, 0);
  E::Apply(c);
  E::AfterSetChange(c);
}

template <typename Kind>
void SelectEntryIndex(CVeltrane& c, int32_t index) {
  using E = Editor<Kind>;
  // Choosing an entry neither begins nor ends an edit. The active entry is part of the set, so
  // outside an edit the choice is written to the list and saved at once.
  const auto& shown = ShownSet<Kind>(c);
  const int32_t count = E::EntryCount(shown);
  if (index < 0 || index >= count) return;
  if (index == count - 1) {
    // "<New...>": a new entry before it, when the set has room.
    E::SelectEntryInPopup(c, E::ActiveEntry(shown));
    // The count includes "<New...>". At the limit the function ends without asking for a name, and
    // the popup is already back on the active entry.
    if (count >= E::kMaxEntries) return;
    std::string name = E::NewEntryName();
    if (!E::AskEntryName(c, name)) return;
    const std::string fitted = FittedName(name);
    ChangeShownSet<Kind>(c, [&](typename E::Set& set) {
      // Inserting at the last position pushes "<New...>" up by one: with 6 entries the new one
      // becomes 5 and the placeholder 6. The new entry is made active only if the set took it.
      if (E::InsertEntry(set, count - 1, fitted)) E::SetActiveEntry(set, count - 1);
    });
    E::Show(c);
    E::Apply(c);
    return;
  }
  ChangeShownSet<Kind>(c, [&](typename E::Set& set) { E::SetActiveEntry(set, index); });
  E::Show(c);
  E::Apply(c);
}

template <typename Kind>
void DeleteEntry(CVeltrane& c) {
  using E = Editor<Kind>;
  const auto& shown = ShownSet<Kind>(c);
  // Held as a value, because `shown` can be the very set that the lambda below removes the entry
  // from.
  const int32_t active = E::ActiveEntry(shown);
  // For an ink set of 6 entries, "<New...>" included, the entries 2 to 4 can be deleted.
  if (active < E::kFirstDeletableEntry || active > E::EntryCount(shown) - 2) return;
  if (!Ask(E::kDeleteEntry)) return;
  ChangeShownSet<Kind>(c, [&](typename E::Set& set) {
    // The entry before the removed one becomes active. The check above keeps `active` at 1 or
    // more, so the result is not negative.
    if (E::RemoveEntry(set, active)) E::SetActiveEntry(set, active - 1);
  });
  E::Show(c);
  E::Apply(c);
}

template <typename Kind>
void TogglePalette(CVeltrane& c) {
  using E = Editor<Kind>;
  CStatusRecord& status = *c.GetStatus();
  // Any value other than 1 counts as hidden, so a field not yet set leads to a shown palette on
  // the first toggle.
  const bool hide = status.GetValue(E::kWindow) == 1;
  status.SetValue(E::kWindow, hide ? 2 : 1);
  // A hidden editor keeps no edit open.
  if (hide && !E::Saved(c)) SetEditMode<Kind>(c, true);
  // Shown after the status has changed, because the editor state reads its `shown` flag from
  // there.
  E::Show(c);
}

// Flips a display switch (1 on, 2 off) of the shown page.
void FlipSwitch(CStatusRecord& status, StatusField field) {
  status.SetValue(field, status.GetValue(field) == 1 ? 2 : 1);
}

// Sum of the 36 values of a spectrum.
double SpectrumSum(const SpectralSample& sample) {
  double sum = 0;
  for (int32_t b = 0; b < kSpectralBands; ++b) sum += sample.values[b];
  return sum;
}

// One unset band is enough: ChangeSpectralValue then holds back applying the set, and the ink
// editor marks the swatch colour.
bool HasUnsetValue(const SpectralSample& sample) {
  for (int32_t b = 0; b < kSpectralBands; ++b)
    if (sample.values[b] == kSpectralNotMeasured) return true;
  return false;
}

}  // namespace

// ---- Dot gain ----

void CVeltrane::ShowDotGainEditorState() {
  const DotGainSet& set = ShownSet<DotGainKind>(*this);
  const bool editing = !dotGainSaved_;
  // The manager is tested before its level is read, so the order of the conditions matters. For
  // the applied switch, any value other than 2 counts as on.
  const bool preview = pageShown_ && roamManager_ &&
                       zoomLevel_ <= roamManager_->GetActualPixelsLevel() &&
                       status_->GetValue(kStatusDotGainApplied) != 2;
  const int32_t count = dotGainSets_->GetCount();
  SEditorState state;
  state.shown = status_->GetValue(kStatusDotGainWindow) == 1;
  state.flags[0] = editing;
  state.flags[1] = editing;
  state.flags[2] = editing;
  state.flags[3] = preview;
  // These two flags follow the limits of DeleteSet and DeleteEntry: neither the first item nor
  // "<New...>" can be deleted. A change of those limits has to be made here as well.
  state.flags[4] = selectedDotGainSet_ != 0 && selectedDotGainSet_ != count - 1;
  state.flags[5] = set.activeColor != 0 && set.activeColor != set.GetEntryCount() - 1;
  state.flags[6] = editing;
  state.flags[7] = editing;
  ShowDotGainEditor(state, set);
}

bool CVeltrane::SetDotGainEditMode(bool store) {
  const bool done = SetEditMode<DotGainKind>(*this, store);
  // Beginning an edit leaves the zoom menu alone. A store refreshes it even when no edit was open,
  // since SetEditMode answers true in that case too.
  if (store && done) RefreshZoomMenu();
  return done;
}

void CVeltrane::SelectDotGainSetIndex(int32_t index) {
  SelectSetIndex<DotGainKind>(*this, index);
}

void CVeltrane::DeleteDotGainSet() {
  DeleteSet<DotGainKind>(*this);
}

void CVeltrane::SelectDotGainColorIndex(int32_t index) {
  SelectEntryIndex<DotGainKind>(*this, index);
}

void CVeltrane::DeleteDotGainColor() {
  DeleteEntry<DotGainKind>(*this);
}

namespace {

// The selected colour of a dot-gain set; null when none is selected.
DotGainEntry* SelectedColor(DotGainSet& set) {
  // With null the callers change nothing, but ChangeValue has begun the edit by then and still
  // shows and applies the set.
  const int32_t i = set.activeColor;
  return i >= 0 && i < set.GetEntryCount() ? &set.GetEntry(i) : nullptr;
}

}  // namespace

void CVeltrane::SetDotGainColorEnabled(bool on) {
  ChangeValue<DotGainKind>(*this, [on](DotGainSet& set) {
    if (DotGainEntry* entry = SelectedColor(set)) entry->SetEnabled(on);
  });
}

void CVeltrane::SetDotGainLaserDot(float laserDot, int32_t dotSense) {
  // Capturing by reference is sound because ChangeValue runs the lambda before it returns; it must
  // not be kept for later.
  ChangeValue<DotGainKind>(*this, [&](DotGainSet& set) {
    if (DotGainEntry* entry = SelectedColor(set)) {
      // Out-of-range input is pulled to the nearest limit and not rejected: -3 is stored as 0. The
      // editor is shown again afterwards with the value that was taken.
      entry->laserDot = std::clamp(laserDot, 0.0f, DotGainEntry::kMaxLaserDot);
      entry->dotSense = dotSense ? 1 : 0;
    }
  });
}

void CVeltrane::SetDotGainExposure(float exposure, int32_t dotSense) {
  ChangeValue<DotGainKind>(*this, [&](DotGainSet& set) {
    if (DotGainEntry* entry = SelectedColor(set)) {
      entry->exposure = std::clamp(exposure, 0.0f, DotGainEntry::kMaxExposure);
      // The sense is set together with the exposure, so both belong to one change. It is reduced
      // to 0 or 1, as in the other two setters that take it.
      entry->dotSense = dotSense ? 1 : 0;
    }
  });
}

void CVeltrane::SetDotGainDotSense(int32_t dotSense) {
  ChangeValue<DotGainKind>(*this, [&](DotGainSet& set) {
    if (DotGainEntry* entry = SelectedColor(set)) entry->dotSense = dotSense ? 1 : 0;
  });
}

void CVeltrane::ToggleDotGainDisplay() {
  // The switch is flipped first because the editor's preview flag is computed from it.
  FlipSwitch(*status_, kStatusDotGainApplied);
  ShowDotGainEditorState();
  ApplyDotGainSet();
  RefreshZoomMenu();
}

void CVeltrane::ToggleDotGainPalette() {
  TogglePalette<DotGainKind>(*this);
}

// ---- Tone curves ----

void CVeltrane::ShowToneCurveEditorState() {
  const ToneCurveSet& set = ShownSet<ToneCurveKind>(*this);
  const bool editing = !toneCurveSaved_;
  // Dot gain also requires a zoom level up to actual pixels; for tone curves a shown page and the
  // switch are enough.
  const bool preview =
      pageShown_ && roamManager_ && status_->GetValue(kStatusToneCurvesApplied) != 2;
  const int32_t count = toneCurveSets_->GetCount();
  SEditorState state;
  state.shown = status_->GetValue(kStatusToneCurveWindow) == 1;
  state.flags[0] = editing;
  state.flags[1] = preview;
  // As in the dot-gain editor, these two flags mirror what DeleteSet and DeleteEntry accept.
  state.flags[2] = selectedToneCurveSet_ != 0 && selectedToneCurveSet_ != count - 1;
  state.flags[3] = set.activeCurve != 0 && set.activeCurve != set.GetCurveCount() - 1;
  state.flags[4] = editing;
  state.flags[5] = editing;
  state.flags[6] = editing;
  state.flags[7] = editing;
  state.flags[8] = editing;
  ShowToneCurveEditor(state, set);
}

bool CVeltrane::SetToneCurveEditMode(bool store) {
  const bool done = SetEditMode<ToneCurveKind>(*this, store);
  if (store && done) RefreshZoomMenu();
  return done;
}

void CVeltrane::SelectToneCurveSetIndex(int32_t index) {
  SelectSetIndex<ToneCurveKind>(*this, index);
}

void CVeltrane::DeleteToneCurveSet() {
  DeleteSet<ToneCurveKind>(*this);
}

void CVeltrane::SelectToneCurveColorIndex(int32_t index) {
  SelectEntryIndex<ToneCurveKind>(*this, index);
}

void CVeltrane::DeleteToneCurveColor() {
  DeleteEntry<ToneCurveKind>(*this);
}

namespace {

// Null for an index outside the set. The callers then leave the curve values alone, although the
// edit has been begun.
ToneCurve* SelectedCurve(ToneCurveSet& set) {
  const int32_t i = set.activeCurve;
  return i >= 0 && i < set.GetCurveCount() ? &set.GetCurve(i) : nullptr;
}

}  // namespace

void CVeltrane::SetToneCurveEnabled(bool on) {
  ChangeValue<ToneCurveKind>(*this, [on](ToneCurveSet& set) {
    if (ToneCurve* curve = SelectedCurve(set)) curve->SetEnabled(on);
  });
}

void CVeltrane::SetToneCurveRange(int32_t range) {
  // Two ranges exist here: whatever is not the percent range is treated as 255.
  if (range != ToneCurve::kPercentRange) range = 255;
  ChangeValue<ToneCurveKind>(*this, [range](ToneCurveSet& set) {
    ToneCurve* curve = SelectedCurve(set);
    // Without this return, choosing the range already in force would go through the scaling for
    // nothing.
    if (!curve || curve->range == range) return;
    // Going from percent to 255 gives a factor of 2.55, so a point at 40 moves to 102 and keeps
    // its relative place. `curve->range` must still be the old range here, which is why SetRange
    // comes after the loop.
    const float scale = static_cast<float>(range) /
                        static_cast<float>(curve->range == ToneCurve::kPercentRange ? 100 : 255);
    for (int32_t i = 0; i < curve->GetPointCount(); ++i) {
      // Negative cells are empty ones, as SetToneCurvePoint enters them, and are not scaled.
      if (curve->input[i] >= 0) curve->input[i] *= scale;
      if (curve->output[i] >= 0) curve->output[i] *= scale;
    }
    curve->SetRange(range);
  });
}

void CVeltrane::SetToneCurveMirrored(bool on) {
  ChangeValue<ToneCurveKind>(*this, [on](ToneCurveSet& set) {
    ToneCurve* curve = SelectedCurve(set);
    if (!curve) return;
    curve->SetDecreasing(on);
    // Only the outputs are mirrored: 30 becomes 70 in a percent curve and 225 in a 255 curve, so
    // rising values turn into falling ones. Empty outputs are skipped, since 100 - (-1) would make
    // a value of 101 out of a missing one.
    const float limit = curve->range == ToneCurve::kPercentRange ? 100.0f : 255.0f;
    for (int32_t i = 0; i < curve->GetPointCount(); ++i)
      if (curve->output[i] >= 0) curve->output[i] = limit - curve->output[i];
  });
}

void CVeltrane::SetToneCurveInverse(bool on) {
  ChangeValue<ToneCurveKind>(*this, [on](ToneCurveSet& set) {
    if (ToneCurve* curve = SelectedCurve(set)) curve->SetInverse(on ? 1 : 0);
  });
}

void CVeltrane::SetToneCurvePoint(int32_t point, bool output, double value) {
  if (point < 0 || point >= ToneCurve::kMaxPoints) return;
  // Any negative input becomes -1, the mark of an empty cell. ValidateToneCurve reports it as a
  // missing label or value when the edit is stored.
  const float v = value < 0 ? -1.0f : static_cast<float>(value);
  ChangeValue<ToneCurveKind>(*this, [&](ToneCurveSet& set) {
    ToneCurve* curve = SelectedCurve(set);
    if (!curve) return;
    const int32_t count = curve->GetPointCount();
    if (point < count) {
      // A point is written as a pair, so both halves are read first and the half not being edited
      // goes back unchanged.
      float in = 0, out = 0;
      curve->GetPoint(point, in, out);
      (output ? out : in) = v;
      curve->SetPoint(point, in, out);
    } else if (point == count) {
      // Typing into the row after the last point appends one, with the other half empty until it
      // is entered. With three points, row 3 appends and row 4 changes nothing.
      curve->InsertPoint(count, output ? -1.0f : v, output ? v : -1.0f);
    }
  });
}

// Looks at the edited copy and there only at the active curve; without an active curve the store
// goes ahead. The first fault found ends the search, so one warning is shown at a time.
bool CVeltrane::ValidateToneCurve() {
  const ToneCurveSet& set = editedToneCurveSet_;
  if (set.activeCurve < 0 || set.activeCurve >= set.GetCurveCount()) return true;
  const ToneCurve& curve = set.GetCurve(set.activeCurve);
  const float limit = curve.range == ToneCurve::kPercentRange ? 100.0f : 255.0f;
  const char* fault = nullptr;
  // Limits the loops to kMaxPoints, whatever count the curve reports.
  const int32_t count = std::clamp(curve.GetPointCount(), 0, ToneCurve::kMaxPoints);
  // An empty cell is reported before its partner is judged, and the input before the output of the
  // same point.
  for (int32_t i = 0; i < count && !fault; ++i) {
    const float in = curve.input[i];
    const float out = curve.output[i];
    if (in < 0)
      fault = "Missing Tone Curve Label.";
    else if (in > limit)
      fault = "Tone Curve Labels must not exceed 100/255.";
    else if (out < 0)
      fault = "Missing Tone Curve Value.";
    else if (out > limit)
      fault = "Tone Curve Values must not exceed 100/255.";
  }
  // Begins at 1 because each point is compared with the one before it. It runs only if the first
  // loop found no fault, so no empty cell enters the comparison. Equal neighbours pass: 10, 10, 20
  // is accepted as increasing.
  for (int32_t i = 1; i < count && !fault; ++i) {
    if (curve.input[i] < curve.input[i - 1])
      fault = "Tone Curve Labels must be monotonically increasing.";
    // The values of a mirrored (decreasing) curve fall; whether the curve
    // maps inputs to outputs or back (its inverse flag) does not matter.
    else if (curve.decreasing && curve.output[i] > curve.output[i - 1])
      fault = "Tone Curve Values must be monotonically decreasing.";
    else if (!curve.decreasing && curve.output[i] < curve.output[i - 1])
      fault = "Tone Curve Values must be monotonically increasing.";
  }
  if (!fault) return true;
  // The result of ShowWarningText becomes the verdict: SetEditMode goes on with the store or
  // refuses it accordingly.
  return ShowWarningText(TranslateText(fault));
}

void CVeltrane::ToggleToneCurveDisplay() {
  // Flipped before the editor is shown, which reads the switch for its preview flag. Unlike the
  // dot-gain switch, this one does not refresh the zoom menu.
  FlipSwitch(*status_, kStatusToneCurvesApplied);
  ShowToneCurveEditorState();
  ApplyToneCurveSet();
}

void CVeltrane::ToggleToneCurvePalette() {
  TogglePalette<ToneCurveKind>(*this);
}

// ---- Ink sets ----

void CVeltrane::ShowSpectralEditorState() {
  const SpectralDataSet& set = ShownSet<InkSetKind>(*this);
  const bool editing = !inkSetSaved_;
  const int32_t count = inkSets_->GetCount();
  const int32_t active = set.activeSample;
  // The last sample is "<New...>" and has no colour to show or measure, so it is excluded here.
  const bool realSample = active >= 0 && active < set.GetSampleCount() - 1;
  // Null without a device manager; the flag is read only once the device itself has been tested as
  // well.
  const CScanner* device =
      measuringDevices_ ? measuringDevices_->GetScanner(inkSetDevice_) : nullptr;
  const bool instrument = device && device->GetDeviceFlag() != 0;

  SSpectralEditorView view;
  SEditorState& state = view.state;
  state.shown = status_->GetValue(kStatusSpectralWindow) == 1 ? 1 : 0;
  state.flags[0] = editing;
  state.flags[1] = 1;
  state.flags[2] = selectedInkSet_ != 0 && selectedInkSet_ != count - 1;
  // The 2 is the ink member's first deletable entry, so that "Paper" and "Default" stay. Both
  // places have to change together.
  state.flags[3] = active >= 2 && active < set.GetSampleCount() - 1;
  state.flags[4] = editing;
  state.flags[5] = editing;
  state.flags[6] = instrument && realSample;
  // A tint is measured against the paper and the ink's solid.
  state.flags[7] = instrument && active >= 2 && realSample;
  state.flags[12] = editing;
  // Points at the list's set or the edited copy and does not own it, so the view is good only
  // while that set stays in place.
  view.inks = &set;
  if (realSample) {
    const SpectralSample& sample = set.GetSample(active);
    // Under the light the page is shown under: D50 stands in for one that
    // gives none (Monitor White unmeasured), under which the swatch was black.
    const SpectralDataSet light = EngineLightSource(CurrentLightSourceSet());
    view.packedColour = SpectralSampleToRGB(sample, light.GetSample(0), options_->observer,
                                            options_->profileName, options_->renderingIntent);
    // An incomplete spectrum keeps its colour in the low 24 bits and gets a 1 in the top byte as a
    // mark: 0x00C08040 becomes 0x01C08040.
    if (HasUnsetValue(sample)) view.packedColour = (view.packedColour & 0xFFFFFFu) | (1u << 24);
  }
  view.devices = measuringDevices_.get();
  view.device = inkSetDevice_;
  ShowSpectralEditor(view);
}

bool CVeltrane::SetSpectralEditMode(bool store) {
  return SetEditMode<InkSetKind>(*this, store);
}

void CVeltrane::SelectInkSetIndex(int32_t index) {
  SelectSetIndex<InkSetKind>(*this, index);
}

void CVeltrane::DeleteInkSet() {
  DeleteSet<InkSetKind>(*this);
}

void CVeltrane::SelectInkIndex(int32_t index) {
  SelectEntryIndex<InkSetKind>(*this, index);
}

void CVeltrane::DeleteInk() {
  DeleteEntry<InkSetKind>(*this);
}

namespace {

// Null when the active index lies outside the set; the measuring and editing steps then leave the
// samples as they are.
SpectralSample* SelectedSample(SpectralDataSet& set) {
  const int32_t i = set.activeSample;
  return i >= 0 && i < set.GetSampleCount() ? &set.GetSample(i) : nullptr;
}

// Changes one value of a spectrum; a complete spectrum is applied at once,
// one with an unset value waits.
template <typename Kind>
void ChangeSpectralValue(CVeltrane& c, int32_t band, double value) {
  using E = Editor<Kind>;
  if (band < 0 || band >= kSpectralBands) return;
  // Not done through ChangeValue, which applies the set after each change; here applying depends
  // on the spectrum being complete.
  SetEditMode<Kind>(c, false);
  SpectralSample* sample = SelectedSample(E::Edited(c));
  if (!sample) return;
  // Any negative input marks the band as not measured, which is how a value is cleared again.
  sample->SetValue(band, value < 0 ? kSpectralNotMeasured : value);
  E::Show(c);
  if (!HasUnsetValue(*sample)) E::Apply(c);
}

}  // namespace

void CVeltrane::SetInkSampleEnabled(bool on) {
  ChangeValue<InkSetKind>(*this, [on](SpectralDataSet& set) {
    if (SpectralSample* sample = SelectedSample(set)) sample->SetEnabled(on);
  });
}

void CVeltrane::SelectInkDevice(int32_t index) {
  // The device already in use is not connected a second time.
  if (index == inkSetDevice_ || !measuringDevices_) return;
  if (index < 0 || index >= measuringDevices_->GetCount()) return;
  CScanner* chosen = measuringDevices_->GetScanner(index);
  // The new device must connect before the old one is let go, so a failure leaves the old one in
  // use. Showing the editor then puts the display back on `inkSetDevice_`.
  if (!chosen || !chosen->Connect()) {
    ShowSpectralEditorState();
    return;
  }
  if (CScanner* previous = measuringDevices_->GetScanner(inkSetDevice_)) previous->Disconnect();
  inkSetDevice_ = index;
  ShowSpectralEditorState();
}

namespace {

// Stores a measured sample into the shown set: the edited copy while
// editing, else the list's set (saved).
template <typename Kind, typename Change>
void StoreMeasurement(CVeltrane& c, Change&& change) {
  // The whole set is passed along with its active sample because MeasureInkTint also needs the
  // paper. With no sample selected, `change` is not called.
  ChangeShownSet<Kind>(c, [&](SpectralDataSet& set) {
    if (SpectralSample* sample = SelectedSample(set)) change(set, *sample);
  });
}

}  // namespace

void CVeltrane::MeasureInk(bool emission) {
  CScanner* device = measuringDevices_ ? measuringDevices_->GetScanner(inkSetDevice_) : nullptr;
  if (!device) return;
  // The reading is fetched only after a successful measurement, and the set is changed only when
  // both succeed. A failure leaves the sample as it was.
  const bool measured = emission ? device->MeasureEmission() : device->MeasureReflectance();
  SpectralSample reading;
  if (measured && device->ReadSpectrum(reading)) {
    StoreMeasurement<InkSetKind>(*this, [&](SpectralDataSet&, SpectralSample& sample) {
      for (int32_t b = 0; b < kSpectralBands; ++b) sample.values[b] = reading.values[b];
      sample.SetEmissive(emission);
    });
    // During an edit the reading sits in the edited copy, which is applied when the edit is
    // stored.
    if (inkSetSaved_) ApplyInkSet();
  }
  ShowSpectralEditorState();
}

void CVeltrane::MeasureInkTint() {
  CScanner* device = measuringDevices_ ? measuringDevices_->GetScanner(inkSetDevice_) : nullptr;
  if (!device) return;
  SpectralSample tint;
  if (device->MeasureTintReflectance() && device->ReadSpectrum(tint)) {
    StoreMeasurement<InkSetKind>(*this, [&](SpectralDataSet& set, SpectralSample& sample) {
      // Sample 0 is the paper and the active sample the solid. The result places the tint between
      // them in percent: with sums of 30 for paper, 10 for solid and 20 for the tint it is (30 -
      // 20) * 100 / (30 - 10) = 50. Equal sums of paper and solid would divide by zero, hence the
      // 0.
      const double paper = SpectrumSum(set.GetSample(0));
      const double solid = SpectrumSum(sample);
      sample.gainValue =
          paper == solid ? 0.0 : (paper - SpectrumSum(tint)) * 100.0 / (paper - solid);
    });
    if (inkSetSaved_) ApplyInkSet();
  }
  ShowSpectralEditorState();
}

void CVeltrane::SetInkSpectralValue(int32_t band, double value) {
  ChangeSpectralValue<InkSetKind>(*this, band, value);
}

void CVeltrane::SetInkGainLabel(double label) {
  ChangeValue<InkSetKind>(*this, [label](SpectralDataSet& set) {
    SpectralSample* sample = SelectedSample(set);
    if (!sample) return;
    // Zero and negative labels are both stored as 0, which stands for no label.
    const double taken = label > 0 ? label : 0.0;
    // The measured gain belongs to the label it was taken at. Changing 50 to 40 clears it,
    // entering 50 again keeps it, and removing the label clears it in any case.
    if (taken != sample->gainLabel || taken <= 0) sample->gainValue = 0.0;
    sample->gainLabel = taken;
  });
}

void CVeltrane::ToggleSpectralPalette() {
  TogglePalette<InkSetKind>(*this);
}

// ---- Light sources ----

void CVeltrane::ShowLightSourceEditorState() {
  const SpectralDataSet& set = ShownSet<LightSourceKind>(*this);
  const bool editing = !lightSourceSaved_;
  const int32_t count = lightSources_->GetCount();
  const CScanner* device =
      measuringDevices_ ? measuringDevices_->GetScanner(lightSourceDevice_) : nullptr;
  SLightSourceEditorView view;
  SEditorState& state = view.state;
  state.shown = status_->GetValue(kStatusLightSourceWindow) == 1 ? 1 : 0;
  state.flags[0] = editing;
  state.flags[1] = 1;
  // On top of the usual two limits, built-in lights are excluded, just as DeleteSet turns them
  // away.
  state.flags[2] =
      selectedLightSource_ != 0 && selectedLightSource_ != count - 1 && !IsBuiltIn(set);
  // Measuring is offered only when a stored light is selected, because on "<New...>" there is no
  // set to take the reading.
  state.flags[6] = device && device->GetDeviceFlag() != 0 &&
                   IsStoredSet<LightSourceKind>(*this, selectedLightSource_);
  state.flags[12] = editing;
  view.lightSource = &set;
  view.devices = measuringDevices_.get();
  view.device = lightSourceDevice_;
  // The page is never lit by a light that gives none (Monitor White until
  // it is measured, a new light before its values are entered).
  if (set.GetSampleCount() < 1 || !set.GetSample(0).GivesLight())
    view.note = TranslateText("Not measured: the print is shown under D50.");
  ShowLightSourceEditor(view);
}

bool CVeltrane::SetLightSourceEditMode(bool store) {
  return SetEditMode<LightSourceKind>(*this, store);
}

void CVeltrane::SelectLightSourceIndex(int32_t index) {
  SelectSetIndex<LightSourceKind>(*this, index);
}

void CVeltrane::DeleteLightSource() {
  DeleteSet<LightSourceKind>(*this);
}

void CVeltrane::MeasureLightSource() {
  CScanner* device =
      measuringDevices_ ? measuringDevices_->GetScanner(lightSourceDevice_) : nullptr;
  if (!device) return;
  // The first light source is read with the emission measurement, the others with the ambient one.
  // Either way the sample is marked as emissive below.
  const bool emission = selectedLightSource_ == 0;
  const bool measured = emission ? device->MeasureEmission() : device->MeasureAmbient();
  SpectralSample reading;
  if (measured && device->ReadSpectrum(reading)) {
    StoreMeasurement<LightSourceKind>(*this, [&](SpectralDataSet&, SpectralSample& sample) {
      for (int32_t b = 0; b < kSpectralBands; ++b) sample.values[b] = reading.values[b];
      sample.SetEmissive(true);
    });
    // As with inks, a reading taken during an edit waits in the copy until the store applies it.
    if (lightSourceSaved_) ApplyLightSourceSet();
  }
  ShowLightSourceEditorState();
  // Drawn explicitly because storing a measurement does not go through the member's Show, which
  // would draw both editors.
  ShowSpectralEditorState();
}

void CVeltrane::SetLightSourceSpectralValue(int32_t band, double value) {
  ChangeSpectralValue<LightSourceKind>(*this, band, value);
}

void CVeltrane::ToggleLightSourcePalette() {
  TogglePalette<LightSourceKind>(*this);
}

// ---- Paper colour and selection sets ----

void CVeltrane::SelectPaperColor(const NamedColor& colour) {
  // A copy, also because the argument can come from the recent colours, which AddRecent changes
  // further down.
  NamedColor chosen = colour;
  // An id of -1 marks a colour given by its values alone. If the library holds a match, its entry
  // is used instead, so that the colour continues as a library colour.
  if (chosen.id == -1) {
    // The library's first colour is its default and is not taken over.
    const int32_t found = colorLibrary_->FindByRGB(chosen);
    if (found > 0) chosen = colorLibrary_->GetColor(found);
  }
  // Choosing the present paper colour again stores nothing and leaves the recent list alone, but
  // the colour is still applied below.
  if (chosen.Differs(GetPaperColor())) {
    StorePaperColor(chosen);
    // Colours without a library id are stored as the paper but do not enter the recent list, so
    // the menus need no refill for them.
    if (chosen.id >= 0) {
      colorLibrary_->AddRecent(chosen);
      FillColorLibraryMenus();
    }
  }
  ApplyPaperColor();
}

void CVeltrane::SelectRecentPaperColor(int32_t slot) {
  if (slot < 0 || slot >= colorLibrary_->GetRecentCount()) return;
  SelectPaperColor(colorLibrary_->GetRecent(slot));
}

void CVeltrane::SelectLibraryPaperColor(int32_t index) {
  if (index < 0 || index >= colorLibrary_->GetCount()) return;
  SelectPaperColor(colorLibrary_->GetColor(index));
}

void CVeltrane::DeleteSelectionSet() {
  // A refused index, a no to the question or a failed removal each end the command with the sets
  // unchanged. After a removal the selection falls back to set 0, and the menu is filled before
  // that set is selected.
  if (!IsStoredSelectionSet(selectedSelectionSet_)) return;
  if (!Ask("Are you sure you want to delete this Selection Set?")) return;
  if (!selectionSets_->RemoveSet(selectedSelectionSet_)) return;
  selectionSets_->Save();
  selectedSelectionSet_ = 0;
  FillSelectionSetMenu(selectionSets_.get(), 0);
  SelectSelectionSetIndex(0);
}

// ---- XML exchange ----

namespace {

// The modal flag for as long as a command runs its file dialog and reads or
// writes the file; cleared however the command ends.
class ModalScope {
 public:
  // Declared as the first local of each command, so the flag is set before the dialog opens and is
  // cleared last, after any warning, on early returns too.
  ModalScope() { CMacCoreHelper::SetModalState(true); }
  ~ModalScope() { CMacCoreHelper::SetModalState(false); }
  // A copy would clear the flag when it is destroyed, while the command is still running.
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace

void CVeltrane::ImportSpectralData() {
  ModalScope modal;
  // Goes in as the suggested name and is read back as the path of the chosen file.
  std::string path = TranslateText("Spectral Data");
  if (!ChooseFileToOpen(path)) return;
  // Edits open on sets the file may replace are stored first.
  SetSpectralEditMode(true);
  // Storing here also means that the old values compared below include the edit just made.
  SetLightSourceEditMode(true);
  // The sets the page is drawn with, to know whether the file replaced them.
  const SpectralDataSet inksBefore = inkSets_->GetSet(selectedInkSet_);
  // Held by value because the import changes the list these sets come from.
  const SpectralDataSet lightBefore = lightSources_->GetSet(selectedLightSource_);
  CXMLTagList document;
  bool done = document.ReadFile(path.c_str());
  CXMLTag* after = nullptr;
  CXMLTag* root = done ? document.FindTag(after, "Root") : nullptr;
  // Light sources come first. If the file cannot be read, has no root or fails on them, the ink
  // sets are not read.
  done = root && lightSources_->ImportXML(*root, "LightSource") &&
         inkSets_->ImportXML(*root, "SpectralData");
  // The lists keep what was read before a fault: the popups show them as
  // they are either way.
  selectedInkSet_ = std::clamp(selectedInkSet_, 0, std::max(inkSets_->GetCount() - 2, 0));
  // The list may have become shorter: with 4 items left the last real set is 2, so a selection of
  // 5 becomes 2. The inner max keeps the upper bound at 0 or more, since std::clamp requires a
  // bound not below the lower one.
  selectedLightSource_ =
      std::clamp(selectedLightSource_, 0, std::max(lightSources_->GetCount() - 2, 0));
  FillSpectralSetMenu(inkSets_.get(), selectedInkSet_);
  FillLightSourceMenu(lightSources_.get(), selectedLightSource_);
  ShowLightSourceEditorState();
  ShowSpectralEditorState();
  // The page takes a set the file replaced, as when it is chosen again.
  if (!lightSources_->GetSet(selectedLightSource_).Equals(lightBefore)) ApplyLightSourceSet();
  // Compared by content and after the clamping, so a selection that had to move to a different set
  // is applied too, while an import that leaves the selected set alone causes no redraw of the
  // page.
  if (!inkSets_->GetSet(selectedInkSet_).Equals(inksBefore)) ApplyInkSet();
  if (!done) ShowWarningText(TranslateText("Error importing spectral data."));
}

void CVeltrane::ExportSpectralData() {
  ModalScope modal;
  std::string path = std::string(TranslateText("Spectral Data")) + ".xml";
  if (!ChooseFileToSave(path)) return;
  CXMLTagList document;
  CXMLTag* root = document.AddTag("Root", 0);
  // The conditions stop at the first failure, so the file is written only when both lists have
  // been exported into the document.
  const bool done = root && lightSources_->ExportXML(*root, "LightSource") &&
                    inkSets_->ExportXML(*root, "SpectralData") && document.WriteFile(path.c_str());
  if (!done) ShowWarningText(TranslateText("Error exporting spectral data."));
}

void CVeltrane::ImportDotGainData() {
  ModalScope modal;
  std::string path = TranslateText("Dot Gain Data");
  if (!ChooseFileToOpen(path)) return;
  // The dot-gain member never refuses a store, so the result needs no test before the import goes
  // on.
  SetDotGainEditMode(true);
  const DotGainSet before = dotGainSets_->GetSet(selectedDotGainSet_);
  const bool done = dotGainSets_->ImportXML(path.c_str());
  // Kept within the stored sets, short of "<New...>", before the menu and the editor use the
  // index.
  selectedDotGainSet_ =
      std::clamp(selectedDotGainSet_, 0, std::max(dotGainSets_->GetCount() - 2, 0));
  FillDotGainSetMenu(dotGainSets_.get(), selectedDotGainSet_);
  ShowDotGainEditorState();
  // The page takes the set again when the file replaced it.
  if (!dotGainSets_->GetSet(selectedDotGainSet_).SameEntries(before)) ApplyDotGainSet();
  if (!done) ShowWarningText(TranslateText("Error importing dot gain data."));
}

void CVeltrane::ExportDotGainData() {
  ModalScope modal;
  std::string path = std::string(TranslateText("Dot Gain Data")) + ".xml";
  if (!ChooseFileToSave(path)) return;
  if (!dotGainSets_->ExportXML(path.c_str()))
    ShowWarningText(TranslateText("Error exporting dot gain data."));
}

void CVeltrane::ImportColorData() {
  ModalScope modal;
  std::string path = TranslateText("Color Data");
  if (!ChooseFileToOpen(path)) return;
  const bool done = colorLibrary_->ImportXML(path.c_str());
  // Both menus are filled again even after a failed import, so that they match whatever the
  // library holds now.
  FillPaperColorMenus();
  FillColorLibraryMenus();
  if (!done) ShowWarningText(TranslateText("Error importing color data."));
}

void CVeltrane::ExportColorData() {
  ModalScope modal;
  std::string path = std::string(TranslateText("Color Data")) + ".xml";
  if (!ChooseFileToSave(path)) return;
  if (!colorLibrary_->ExportXML(path.c_str()))
    ShowWarningText(TranslateText("Error exporting color data."));
}

// ---- Commands ----

bool CVeltrane::RunDataSetOperation(const SCommandCall& call) {
  using Op = CoreOperation;
  // Depending on the operation this is an index, a spectral band, a curve point or an on/off
  // value; the methods called check the range of indexes, bands and points themselves.
  const int32_t v = call.value;
  // Used for the two dot-gain values, which are floats. Curve points, spectral values and the gain
  // label take `call.number` directly and keep the double.
  const float number = static_cast<float>(call.number);
  switch (call.operation) {
    case Op::ImportColorData:
      ImportColorData();
      return true;
    case Op::ImportDotGainData:
      ImportDotGainData();
      return true;
    case Op::ImportSpectralData:
      ImportSpectralData();
      return true;
    case Op::ExportColorData:
      ExportColorData();
      return true;
    case Op::ExportDotGainData:
      ExportDotGainData();
      return true;
    case Op::ExportSpectralData:
      ExportSpectralData();
      return true;
    case Op::SelectPaperColor:
      // A library colour (`modifier`), a recent colour (kind 1) or a colour
      // of its own.
      if (call.kind == 1)
        SelectRecentPaperColor(v);
      else if (call.modifier)
        SelectLibraryPaperColor(v);
      else
        SelectPaperColor(RGBNamedColor(call.colour[0], call.colour[1], call.colour[2]));
      return true;
    case Op::DeleteSelectionSet:
      DeleteSelectionSet();
      return true;
    case Op::ToggleDotGainDisplay:
      ToggleDotGainDisplay();
      return true;
    case Op::ToggleToneCurveDisplay:
      ToggleToneCurveDisplay();
      return true;
    case Op::ToggleDotGainPalette:
      ToggleDotGainPalette();
      return true;
    case Op::SelectDotGainSetIndex:
      SelectDotGainSetIndex(v);
      return true;
    case Op::DeleteDotGainSet:
      DeleteDotGainSet();
      return true;
    case Op::SelectDotGainColorIndex:
      SelectDotGainColorIndex(v);
      return true;
    case Op::DeleteDotGainColor:
      DeleteDotGainColor();
      return true;
    case Op::SetDotGainColorEnabled:
      SetDotGainColorEnabled(v != 0);
      return true;
    case Op::SetDotGainLaserDot:
      // Here `modifier` carries the dot sense; for MeasureInk it chooses the emission measurement,
      // and for SelectPaperColor the library.
      SetDotGainLaserDot(number, call.modifier ? 1 : 0);
      return true;
    case Op::SetDotGainExposure:
      SetDotGainExposure(number, call.modifier ? 1 : 0);
      return true;
    case Op::SetDotGainEditMode:
      // Nonzero stores the edit and zero begins one. A refused store is not passed on: the true
      // returned here only says that the operation was recognised.
      SetDotGainEditMode(v != 0);
      return true;
    case Op::SetDotGainDotSense:
      SetDotGainDotSense(v);
      return true;
    case Op::ToggleToneCurvePalette:
      ToggleToneCurvePalette();
      return true;
    case Op::SelectToneCurveSetIndex:
      SelectToneCurveSetIndex(v);
      return true;
    case Op::DeleteToneCurveSet:
      DeleteToneCurveSet();
      return true;
    case Op::SelectToneCurveColorIndex:
      SelectToneCurveColorIndex(v);
      return true;
    case Op::DeleteToneCurveColor:
      DeleteToneCurveColor();
      return true;
    case Op::SetToneCurveEnabled:
      SetToneCurveEnabled(v != 0);
      return true;
    case Op::SetToneCurveRange:
      SetToneCurveRange(v);
      return true;
    case Op::SetToneCurveMirrored:
      SetToneCurveMirrored(v != 0);
      return true;
    case Op::SetToneCurveEditMode:
      SetToneCurveEditMode(v != 0);
      return true;
    case Op::SetToneCurveInverse:
      SetToneCurveInverse(v != 0);
      return true;
    case Op::SetToneCurvePointInput:
      // The value is the row of the point, and the flag chooses which half of the pair is written.
      SetToneCurvePoint(v, false, call.number);
      return true;
    case Op::SetToneCurvePointOutput:
      SetToneCurvePoint(v, true, call.number);
      return true;
    case Op::ToggleSpectralPalette:
      ToggleSpectralPalette();
      return true;
    case Op::SelectInkSetIndex:
      SelectInkSetIndex(v);
      return true;
    case Op::DeleteInkSet:
      DeleteInkSet();
      return true;
    case Op::SelectInkIndex:
      SelectInkIndex(v);
      return true;
    case Op::DeleteInk:
      DeleteInk();
      return true;
    case Op::SetInkSampleEnabled:
      SetInkSampleEnabled(v != 0);
      return true;
    case Op::SelectInkDevice:
      SelectInkDevice(v);
      return true;
    case Op::MeasureInk:
      MeasureInk(call.modifier);
      return true;
    case Op::MeasureInkTint:
      MeasureInkTint();
      return true;
    case Op::SetSpectralEditMode:
      SetSpectralEditMode(v != 0);
      return true;
    case Op::SetInkSpectralValue:
      SetInkSpectralValue(v, call.number);
      return true;
    case Op::SetInkGainLabel:
      SetInkGainLabel(call.number);
      return true;
    case Op::ToggleLightSourcePalette:
      ToggleLightSourcePalette();
      return true;
    case Op::SelectLightSourceIndex:
      SelectLightSourceIndex(v);
      return true;
    case Op::DeleteLightSource:
      DeleteLightSource();
      return true;
    case Op::SetLightSourceEditMode:
      SetLightSourceEditMode(v != 0);
      return true;
    case Op::MeasureLightSource:
      MeasureLightSource();
      return true;
    case Op::SetLightSourceSpectralValue:
      SetLightSourceSpectralValue(v, call.number);
      return true;
    default:
      // Tells the caller that the operation does not belong to this group and is still to be
      // handled.
      return false;
  }
}
