// Display settings of the open page: each setter stores its value, hands it
// to the page buffers that draw with it and discards what was rendered or
// reduced with the old value (the tiles always; for settings the composite
// copy depends on also that copy, which is made again, and at a cached level
// the level's buffers).
#include <cstring>

#include "colour/CIE.h"
#include "pagebuffer/PageBuffer.h"
#include "roam/DownSampleManager.h"
#include "roam/RoamManager.h"

namespace {

// A field filled to its last byte has no terminating zero, so the length is limited to the size of
// the field.
std::string SettingText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

void CRoamManager::Invalidate() {
  ++discards_.tileInvalidations;
  InvalidateTiles();
}

// A file's display buffer and full buffer can be the same object, which then gets the value once.
// The composite buffer is included on request and if there is one.
template <typename F>
void CRoamManager::ForEachBuffer(bool withComposite, F&& apply) {
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    CPageBuffer* shown = GetDisplayBuffer(i);
    CPageBuffer* full = GetFullBuffer(i);
    apply(*shown);
    if (full != shown) apply(*full);
  }
  if (withComposite && display_.composite) apply(*display_.composite);
}

// While an edit is open the drawing follows the edited set, and the committed set stays untouched
// until CommitDotGainSets closes the edit.
const DotGainSet& CRoamManager::DrawnDotGainSet() const {
  return dotGainEditClosed_ ? dotGainSet_ : dotGainEdited_;
}

const ToneCurveSet& CRoamManager::DrawnToneCurveSet() const {
  return toneCurveEditClosed_ ? toneCurveSet_ : toneCurveEdited_;
}

void CRoamManager::ReselectCachedLevel() {
  if (!IsCachedLevel(level_)) return;
  ++discards_.levelReselections;
  SelectZoomLevel(level_, false, false, true, true);
}

void CRoamManager::UpdateEffectivePaperColor() {
  // The paper is computed from the first ink and light samples when both sets have one and the
  // configured mode is not kBetter. Otherwise the colour already in effectivePaperColor_ stays and
  // is still passed to the composite copy.
  if (configuredColorMode_ != ColorMode::kBetter && inkSet_.GetSampleCount() > 0 &&
      lightSet_.GetSampleCount() > 0) {
    const uint32_t rgb =
        SpectralSampleToRGB(inkSet_.GetSample(0), lightSet_.GetSample(0), observer1964_ ? 1 : 0,
                            profileName_.c_str(), absoluteIntent_ ? 1 : 0);
    // Red is in the lowest byte: 0x0080FF gives red 1, green about 0.5 and blue 0.
    effectivePaperColor_.red = static_cast<float>(rgb & 0xFF) / 255.0f;
    effectivePaperColor_.green = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    effectivePaperColor_.blue = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  }
  if (composite_) composite_->Manager().SetPaperColor(effectivePaperColor_);
}

// Colours the composite copy's folders do not name: the copy goes to a new
// page id, so that the one drawn with the old colours is not found again.
void CRoamManager::RenewCompositeId() {
  // An id of 0 means that no page id is in use, so there is none to replace.
  if (!composite_ || !jobs_ || compositeCacheId_ == 0) return;
  compositeCacheId_ = TakeNewCompositeId();
  composite_->Manager().SetPageSelection(compositeCacheId_, compositeMask_);
}

// The composite copy is made again with what the setter changed; the
// manager was stopped and given the new value by the caller.
void CRoamManager::RestartComposite() {
  if (composite_) {
    ++discards_.compositeRestarts;
    RestartDownSampling(true);
  }
  // The old composite buffer is dropped before the level is selected again, so that the selection
  // does not go on with it.
  display_.composite.reset();
  ReselectCachedLevel();
}

// The manager is stopped and its cache files are released before it gets a new value, and it
// restarts afterwards. Without a composite copy configure is not called at all, so work that must
// happen in either case belongs outside it.
template <typename F>
void CRoamManager::RedoComposite(F&& configure) {
  if (!composite_) return;
  CDownSampleManager& m = composite_->Manager();
  m.Stop();
  m.ReleaseCacheFiles();
  configure(m);
  RestartComposite();
}

// Hands the committed set to the copies, so dotGainSet_ must hold the new value before the call.
// The managers are left stopped; the caller has to call RestartDownSampling.
void CRoamManager::DiscardCopiesForDotGain(bool on) {
  for (PageFile& f : files_) {
    CDownSampleManager& m = f.Copies().Manager();
    m.Stop();
    m.ReleaseCacheFiles();
    m.SetDotGain(on, dotGainSet_);
  }
  if (composite_) {
    CDownSampleManager& m = composite_->Manager();
    m.Stop();
    m.ReleaseCacheFiles();
    m.SetDotGain(on, dotGainSet_);
    ++discards_.compositeRestarts;
  }
}

void CRoamManager::SetHalfBlack(bool on) {
  if (on == halfBlack_) return;
  halfBlack_ = on;
  ForEachBuffer(false, [&](CPageBuffer& b) { b.SetHalfBlack(on); });
  Invalidate();
}

void CRoamManager::SetHalfSeparations(bool on) {
  if (on == halfSeparations_) return;
  halfSeparations_ = on;
  ForEachBuffer(false, [&](CPageBuffer& b) { b.SetHalfStrength(on); });
  Invalidate();
}

// The finished composite buffer takes this flag directly, so the composite copy need not be made
// again.
void CRoamManager::SetGreySeparations(bool on) {
  if (on == greySeparations_) return;
  greySeparations_ = on;
  ForEachBuffer(true, [&](CPageBuffer& b) { b.SetGreyDisplay(on); });
  Invalidate();
}

void CRoamManager::SetNegative(bool on) {
  if (on == negative_) return;
  negative_ = on;
  // The composite buffer is left out here because RedoComposite discards it and has it made again.
  ForEachBuffer(false, [&](CPageBuffer& b) { b.SetDisplayNegative(on); });
  RedoComposite([&](CDownSampleManager& m) { m.SetNegative(on); });
  Invalidate();
}

void CRoamManager::SetDuplexView(bool on) {
  if (on == duplexView_) return;
  duplexView_ = on;
  Invalidate();
}

void CRoamManager::SetPaperFlip(int32_t flip) {
  // Values other than 5 count as 1, and this comes before the comparison: passing 3 while 1 is set
  // discards nothing.
  flip = flip == 5 ? 5 : 1;
  if (flip == paperFlip_) return;
  paperFlip_ = flip;
  Invalidate();
}

void CRoamManager::SwapDuplexSides() {
  duplexFrontSide_ = !duplexFrontSide_;
  Invalidate();
}

void CRoamManager::SetDensityScale(float scale) {
  if (scale == showThrough_) return;
  showThrough_ = scale;
  Invalidate();
}

void CRoamManager::SetCompareSeparations(bool on) {
  if (on == compare_) return;
  compare_ = on;
  Invalidate();
}

void CRoamManager::SetGamutCheck(bool on) {
  if (on == gamutCheck_) return;
  gamutCheck_ = on;
  Invalidate();
}

void CRoamManager::SetInkLimits(const InkLimitSettings& l) {
  // While the limits are off and stay off, changes to values and colours are neither stored nor
  // drawn. Switching off stores them along with the flag.
  if (l.on == inkLimits_ && (!l.on || (l.maximum == maxInkLimit_ && l.minimum == minInkLimit_ &&
                                       !l.maximumColor.Differs(maxInkLimitColor_) &&
                                       !l.minimumColor.Differs(minInkLimitColor_))))
    return;
  inkLimits_ = l.on;
  maxInkLimit_ = l.maximum;
  maxInkLimitColor_ = l.maximumColor;
  minInkLimit_ = l.minimum;
  minInkLimitColor_ = l.minimumColor;
  Invalidate();
}

void CRoamManager::SetColorMode(ColorMode mode) {
  // A spectral mode is accepted only if it is the configured one; another falls back to kAsStored.
  // This precedes the comparison, so a refused mode changes nothing if kAsStored is already
  // active.
  if (mode >= ColorMode::kSpectral && mode != configuredColorMode_) mode = ColorMode::kAsStored;
  if (mode == colorMode_) return;
  colorMode_ = mode;
  for (int32_t i = 0; i < GetFileCount(); ++i)
    GetFullBuffer(i)->SetColorMode(static_cast<int32_t>(mode));
  // Stored colours are shown without the composite buffer, which goes before the level is selected
  // again.
  if (mode == ColorMode::kAsStored) display_.composite.reset();
  ReselectCachedLevel();
  Invalidate();
}

void CRoamManager::SetToneCurveSet(bool on, const ToneCurveSet& set) {
  // During an edit the new set goes to the edited copy, and the committed one is kept for the
  // composite copy.
  ToneCurveSet& target = toneCurveEditClosed_ ? toneCurveSet_ : toneCurveEdited_;
  // A set that only moves a curve to another ink tones other separations.
  if (on == toneCurvesOn_ && set.DrawsAlike(target)) return;
  toneCurvesOn_ = on;
  target = set;
  ForEachBuffer(false, [&](CPageBuffer& b) { b.SetToneCurveSet(on, set); });
  if (toneCurveEditClosed_) RedoCompositeForToneCurves();
  Invalidate();
}

// The composite copy shows the 8-bit separations through the active tone
// curves: one made with other curves is made again (an edit in progress is
// drawn by the tiles alone until it is committed).
void CRoamManager::RedoCompositeForToneCurves() {
  // The manager is asked whether the curves make a difference to it, which avoids making the copy
  // again for nothing.
  if (!composite_ || !composite_->Manager().ToneCurvesChange(toneCurvesOn_, toneCurveSet_)) return;
  RedoComposite([&](CDownSampleManager& m) { m.SetToneCurves(toneCurvesOn_, toneCurveSet_); });
}

void CRoamManager::SetDotGainSet(bool on, const DotGainSet& set) {
  DotGainSet& target = dotGainEditClosed_ ? dotGainSet_ : dotGainEdited_;
  // The comparison has to come before target is overwritten. A set with the same entries is still
  // stored, because its change number may differ and CommitDotGainSets looks at that.
  const bool changed = on != dotGainOn_ || !set.SameEntries(target);
  dotGainOn_ = on;
  target = set;
  if (!changed) return;
  ForEachBuffer(false, [&](CPageBuffer& b) { b.SetDotGainSet(on, set); });
  // During an edit the reduced copies keep the committed dot gain, and just the page buffers
  // follow the edited set. Remaking the copies waits for the commit.
  if (dotGainEditClosed_) {
    DiscardCopiesForDotGain(on);
    if (!files_.empty()) RestartDownSampling(false);
    display_.composite.reset();
  }
  ReselectCachedLevel();
  Invalidate();
}

// Every shown separation takes its colours again, so that its alternate
// colour follows the ink and light-source sets.
void CRoamManager::RecolourSeparations() {
  ForEachOpenSeparation(false, [&](SPageEntry&, SSeparationEntry& sep) {
    // Separations that are not loaded have no buffer to colour yet.
    if (sep.loaded) ColourSeparation(sep);
  });
}

// Finds the separation's file by its path and colours its plane in both buffers of that file.
// False means that the file is not among the open ones.
bool CRoamManager::ColourSeparation(const SSeparationEntry& sep) {
  const int32_t file = FindFile(SettingText(sep.path, sizeof sep.path).c_str());
  if (file < 0) return false;
  // A negative index stands for the first separation of the file.
  const int32_t index = sep.indexInFile < 0 ? 0 : sep.indexInFile;
  CPageBuffer* shown = GetDisplayBuffer(file);
  CPageBuffer* full = GetFullBuffer(file);
  ApplySeparationColor(*full, index, sep);
  if (shown != full) ApplySeparationColor(*shown, index, sep);
  return true;
}

void CRoamManager::SetInkSet(const SpectralDataSet& set) {
  if (set.Equals(inkSet_)) return;
  inkSet_ = set;
  // The mixer must have the new inks before the separations are coloured, since their alternate
  // colours follow the ink set.
  inkMixer_->SetInkSet(inkSet_);
  RecolourSeparations();
  RedoComposite([&](CDownSampleManager& m) {
    UpdateEffectivePaperColor();
    SetupInkMixerInks();
    m.SetInkSetId(inkSet_.changeNumber);
  });
  Invalidate();
}

void CRoamManager::SetLightSourceSet(const SpectralDataSet& set) {
  if (set.Equals(lightSet_)) return;
  lightSet_ = set;
  // As with the inks, the mixer gets the light source first and the separations take their colours
  // afterwards.
  inkMixer_->SetLightSourceSet(lightSet_);
  RecolourSeparations();
  RedoComposite([&](CDownSampleManager& m) {
    UpdateEffectivePaperColor();
    m.SetLightSourceId(lightSet_.changeNumber);
  });
  Invalidate();
}

void CRoamManager::SetPaperColor(const NamedColor& paper) {
  if (paper.Equals(paperColor_)) return;
  paperColor_ = paper;
  // The named colour is the starting value. UpdateEffectivePaperColor replaces it in the modes
  // that compute the paper from the samples, and otherwise it stays.
  effectivePaperColor_ = paper;
  RedoComposite([&](CDownSampleManager&) {
    UpdateEffectivePaperColor();
    RenewCompositeId();
  });
  Invalidate();
}

// With close false an edit begins: the committed set is copied as the working set and as the state
// to compare with. With close true the working set becomes the committed one. A second close
// without a new edit does nothing.
void CRoamManager::CommitDotGainSets(bool close) {
  if (!close) {
    dotGainEditClosed_ = false;
    dotGainEdited_ = dotGainSet_;
    dotGainSaved_ = dotGainEdited_;
    return;
  }
  if (dotGainEditClosed_) return;
  dotGainEditClosed_ = true;
  dotGainSet_ = dotGainEdited_;
  // An edit that ends where it began leaves the reduced copies as they are. Both the entries and
  // the change number must match for that.
  if (!dotGainSet_.EntriesDiffer(dotGainSaved_) &&
      dotGainSet_.changeNumber == dotGainSaved_.changeNumber)
    return;
  DiscardCopiesForDotGain(dotGainOn_);
  if (!files_.empty() || composite_) RestartDownSampling(false);
}

void CRoamManager::CommitToneCurveSets(bool close) {
  if (!close) {
    toneCurveEditClosed_ = false;
    toneCurveEdited_ = toneCurveSet_;
    toneCurveSaved_ = toneCurveEdited_;
    return;
  }
  if (toneCurveEditClosed_) return;
  toneCurveEditClosed_ = true;
  toneCurveSet_ = toneCurveEdited_;
  // The comparison is with the curves at the start of the edit, so a change that was taken back
  // costs no new composite copy.
  if (toneCurveSet_.DrawsAlike(toneCurveSaved_)) return;
  RedoCompositeForToneCurves();
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!ShowsAny(*GetDisplayBuffer(i))) continue;
    // Files whose copies are still being made are passed over. The idle ones raise the counter,
    // and a separations state of kNothing becomes kIdle.
    if (files_[static_cast<size_t>(i)].Copies().Manager().GetState() != DownSampleState::kIdle)
      continue;
    ++idleCounter_;
    if (separationsState_ == BackgroundState::kNothing) separationsState_ = BackgroundState::kIdle;
  }
  coverageRefreshWanted_ = true;
}

bool CRoamManager::ApplySeparationColors() {
  if (!jobs_ || jobs_->GetJobCount() == 0) return false;
  bool changed = false;
  ForEachOpenSeparation(true, [&](SPageEntry&, SSeparationEntry& sep) {
    if (!sep.colorChanged) return;
    // The mark is cleared even if the separation is not selected or not loaded, so it is not
    // considered again until it is marked anew.
    sep.colorChanged = 0;
    if (sep.selected && sep.loaded && ColourSeparation(sep)) changed = true;
  });
  if (!changed) return false;
  // The composite copy was drawn with the old colours.
  RedoComposite([&](CDownSampleManager&) {
    // The mixer's inks matter to the composite copy in the spectral modes, so they are set up
    // again for those alone.
    if (configuredColorMode_ >= ColorMode::kSpectral) SetupInkMixerInks();
    RenewCompositeId();
  });
  Invalidate();
  return true;
}

bool CRoamManager::ApplyDuplexSides() {
  if (!jobs_ || jobs_->GetJobCount() == 0) return false;
  bool found = false;
  ForEachOpenSeparation(true, [&](SPageEntry& page, SSeparationEntry& sep) {
    if (!sep.selected || !sep.loaded) return;
    const int32_t file = FindFile(SettingText(sep.path, sizeof sep.path).c_str());
    if (file < 0) return;
    // Both buffers get the side even while the duplex view is off, so that it is right when the
    // view is switched on. The tiles are discarded only if the view is on now.
    GetDisplayBuffer(file)->backSide = page.backSide != 0;
    GetFullBuffer(file)->backSide = page.backSide != 0;
    found = true;
  });
  if (!found || !duplexView_) return false;
  Invalidate();
  return true;
}

bool CRoamManager::RefreshMarkedSeparations() {
  if (!grouping_) return false;
  return RefreshSeparationGroups();
}

bool CRoamManager::RefreshSeparationGroups() {
  const bool changed = UpdateSeparationGroups();
  // The composite copy is rebuilt even if the groups stayed the same. The return value tells
  // whether the groups changed and the tiles were discarded, not whether this rebuild took place.
  if (composite_) RebuildComposite();
  if (!changed) return false;
  Invalidate();
  return true;
}
