// The data-set editors of the core over the sample input, each test in an
// emptied application folder: "<New...>" named or cancelled and the deletion
// questions for all four editors, the tone-curve check and its messages in
// order, an edit refused by the check, spectra and measurements with a
// scripted measuring device, the selection-set deletion and the paper colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/CommandState.h"
#include "app/CommandTable.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "colour/Scanner.h"
#include "foundation/Bitmap.h"
#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "tests/app/ViewCommandsSupport.h"
#include "tests/support/SamplePages.h"

using namespace viewcommands;

namespace {

// One editor of the family, reached through the core's public operations.
struct EditorCase {
  const char* name;
  std::function<int32_t(CVeltrane&)> count;
  std::function<std::string(CVeltrane&, int32_t)> setName;
  std::function<int32_t(CVeltrane&)> selected;
  std::function<void(CVeltrane&, int32_t)> select;
  std::function<void(CVeltrane&)> deleteSelected;
  StatusField statusField;
  const char* popupCall;
  const char* askCall;
  const char* fillCall;
  const char* deleteQuestion;
};

const EditorCase kEditors[] = {
    {"dot gain", [](CVeltrane& c) { return c.GetDotGainSets()->GetCount(); },
     [](CVeltrane& c, int32_t i) { return std::string(c.GetDotGainSets()->GetSet(i).name); },
     [](CVeltrane& c) { return c.GetSelectedDotGainSet(); },
     [](CVeltrane& c, int32_t i) { c.SelectDotGainSetIndex(i); },
     [](CVeltrane& c) { c.DeleteDotGainSet(); }, kStatusDotGainSet, "SelectDotGainSet",
     "AskDotGainSetName", "FillDotGainSetMenu",
     "Are you sure you want to delete this DotGain Set?"},
    {"tone curve", [](CVeltrane& c) { return c.GetToneCurveSets()->GetCount(); },
     [](CVeltrane& c, int32_t i) { return std::string(c.GetToneCurveSets()->GetSet(i).name); },
     [](CVeltrane& c) { return c.GetSelectedToneCurveSet(); },
     [](CVeltrane& c, int32_t i) { c.SelectToneCurveSetIndex(i); },
     [](CVeltrane& c) { c.DeleteToneCurveSet(); }, kStatusToneCurveSet, "SelectToneCurveSet",
     "AskToneCurveSetName", "FillToneCurveSetMenu",
     "Are you sure you want to delete this ToneCurve Set?"},
    {"ink set", [](CVeltrane& c) { return c.GetInkSets()->GetCount(); },
     [](CVeltrane& c, int32_t i) { return std::string(c.GetInkSets()->GetSet(i).name); },
     [](CVeltrane& c) { return c.GetSelectedInkSet(); },
     [](CVeltrane& c, int32_t i) { c.SelectInkSetIndex(i); },
     [](CVeltrane& c) { c.DeleteInkSet(); }, kStatusSpectralSet, "SelectSpectralSet",
     "AskSpectralSetName", "FillSpectralSetMenu",
     "Are you sure you want to delete this SpectralData Set?"},
    {"light source", [](CVeltrane& c) { return c.GetLightSources()->GetCount(); },
     [](CVeltrane& c, int32_t i) { return std::string(c.GetLightSources()->GetSet(i).name); },
     [](CVeltrane& c) { return c.GetSelectedLightSource(); },
     [](CVeltrane& c, int32_t i) { c.SelectLightSourceIndex(i); },
     [](CVeltrane& c) { c.DeleteLightSource(); }, kStatusLightSourceSet, "SelectLightSourceSet",
     "AskLightSourceSetName", "FillLightSourceMenu",
     "Are you sure you want to delete this Light Source Set?"},
};

// A measuring device that connects and hands out the spectra it was given,
// one per reading, each 36 equal values.
class CScriptedDevice : public CScanner {
 public:
  explicit CScriptedDevice(std::vector<double>* readings)
      : CScanner("Scripted", 1), readings_(readings) {}
  bool ReadSpectrum(SpectralSample& sample) override {
    if (readings_->empty()) return false;
    for (int32_t b = 0; b < kSpectralBands; ++b) sample.values[b] = readings_->front();
    readings_->erase(readings_->begin());
    return true;
  }

 private:
  std::vector<double>* readings_;
};

class DataSetsTest : public SampleTest {
 protected:
  // The core's calls since the last look, by name.
  std::vector<std::string> CallsNamed(std::initializer_list<std::string> names) {
    std::vector<std::string> out;
    for (const std::string& call : core->calls)
      for (const std::string& name : names)
        if (call.rfind(name + "(", 0) == 0) out.push_back(call);
    return out;
  }
};

TEST_F(DataSetsTest, NewSetIsNamedInsertedAfterTheSelectedOneAndKeptOverARestart) {
  for (const EditorCase& editor : kEditors) {
    SCOPED_TRACE(editor.name);
    CVeltrane& c = *core;
    const int32_t count = editor.count(c);
    ASSERT_GE(count, 2);
    const int32_t before = editor.selected(c);

    // Cancelled: nothing changes, the popup shows the set it showed.
    core->calls.clear();
    core->answers.push_back(false);
    editor.select(c, count - 1);
    EXPECT_EQ(CallsNamed({editor.popupCall, editor.askCall, editor.fillCall}),
              (std::vector<std::string>{
                  std::string(editor.popupCall) + "(" + std::to_string(before) + ")",
                  std::string(editor.askCall) + "(\"\")"}));
    EXPECT_EQ(editor.count(c), count);
    EXPECT_EQ(editor.selected(c), before);

    // Named: inserted after the selected set, selected and remembered.
    core->answers.push_back(true);
    core->texts.push_back("Press 4");
    editor.select(c, count - 1);
    ASSERT_EQ(editor.count(c), count + 1);
    EXPECT_EQ(editor.selected(c), before + 1);
    EXPECT_EQ(editor.setName(c, before + 1), "Press 4");
    EXPECT_EQ(core->GetStatus()->GetValue(editor.statusField), before + 1);
    EXPECT_EQ(core->Last(editor.fillCall),
              std::string(editor.fillCall) + "(ptr, " + std::to_string(before + 1) + ")");
  }
  Restart();
  for (const EditorCase& editor : kEditors) {
    SCOPED_TRACE(editor.name);
    const int32_t at = editor.selected(*core);
    EXPECT_EQ(editor.setName(*core, at), "Press 4");
  }
}

// A new set's name that the list holds already (the first set's, a
// built-in light source's) is refused with a warning and asked again.
TEST_F(DataSetsTest, ANewSetsTakenNameIsRefusedAndAskedAgain) {
  for (const EditorCase& editor : kEditors) {
    SCOPED_TRACE(editor.name);
    CVeltrane& c = *core;
    const int32_t count = editor.count(c);
    const std::string taken = editor.setName(c, 0);
    core->calls.clear();
    boxes.warnings.clear();
    core->answers.insert(core->answers.end(), {true, true});
    core->texts.insert(core->texts.end(), {taken, "Fresh"});
    editor.select(c, count - 1);
    EXPECT_EQ(CallsNamed({editor.askCall}).size(), 2u);
    EXPECT_EQ(boxes.warnings,
              std::vector<std::string>{"A set of this name exists already: choose another name."});
    ASSERT_EQ(editor.count(c), count + 1);
    EXPECT_EQ(editor.setName(c, editor.selected(c)), "Fresh");

    // Cancelled after a refusal: nothing is added.
    core->answers.insert(core->answers.end(), {true, false});
    core->texts.push_back(taken);
    editor.select(c, count);
    EXPECT_EQ(editor.count(c), count + 1);
  }
}

TEST_F(DataSetsTest, OnlyTheOperatorsSetsAreDeletedAndOnlyOnYes) {
  for (const EditorCase& editor : kEditors) {
    SCOPED_TRACE(editor.name);
    CVeltrane& c = *core;
    // Set 0 and "<New...>" are never offered.
    editor.select(c, 0);
    editor.deleteSelected(c);
    EXPECT_TRUE(boxes.questions.empty());

    core->answers.push_back(true);
    core->texts.push_back("Doomed");
    editor.select(c, editor.count(c) - 1);
    const int32_t count = editor.count(c);
    const int32_t doomed = editor.selected(c);
    ASSERT_GE(doomed, 1);

    boxes.QueueAnswer(false);
    editor.deleteSelected(c);
    EXPECT_EQ(boxes.questions, std::vector<std::string>{editor.deleteQuestion});
    EXPECT_EQ(editor.count(c), count);
    EXPECT_EQ(editor.selected(c), doomed);

    boxes.QueueAnswer(true);
    editor.deleteSelected(c);
    EXPECT_EQ(editor.count(c), count - 1);
    EXPECT_EQ(editor.selected(c), 0);
    EXPECT_EQ(core->GetStatus()->GetValue(editor.statusField), 0);
    EXPECT_EQ(core->Last(editor.fillCall), std::string(editor.fillCall) + "(ptr, 0)");
    boxes.questions.clear();
  }
}

// The built-in light sources are offered no delete button and the delete
// command leaves them (what refers to D50 by its id keeps finding it); the
// operator's own light source beside them still goes.
TEST_F(DataSetsTest, BuiltInLightSourcesAreNeverDeleted) {
  CVeltrane& c = *core;
  const CLightSourceManager& lights = *c.GetLightSources();
  int32_t d50 = -1;
  for (int32_t i = 0; i < lights.GetCount(); ++i)
    if (std::string(lights.GetSet(i).name) == "D50") d50 = i;
  ASSERT_GE(d50, 1);
  const int32_t id = lights.GetSet(d50).id;
  c.SelectLightSourceIndex(d50);
  EXPECT_EQ(core->lightSourceView.state.flags[2], 0) << "delete button off";
  boxes.QueueAnswer(true);
  c.DeleteLightSource();
  EXPECT_TRUE(boxes.questions.empty());
  ASSERT_EQ(lights.FindSetById(id), d50);

  core->answers.push_back(true);
  core->texts.push_back("Booth");
  c.SelectLightSourceIndex(lights.GetCount() - 1);
  EXPECT_EQ(core->lightSourceView.state.flags[2], 1) << "delete button on";
  const int32_t count = lights.GetCount();
  boxes.answers.assign(1, true);
  c.DeleteLightSource();
  EXPECT_EQ(lights.GetCount(), count - 1);
  Restart();
  EXPECT_EQ(core->GetLightSources()->FindSetById(id), d50) << "D50 keeps its place and id";
}

struct ToneCurveCase {
  int32_t range;
  bool inverse;
  bool mirrored;  // the decreasing flag: the values fall
  std::vector<std::pair<double, double>> points;
  const char* message;  // null: the curve passes
};

TEST_F(DataSetsTest, ToneCurveCheckGivesTheFirstFaultInOrder) {
  const ToneCurveCase cases[] = {
      {100, false, false, {{0, 0}, {50, 20}, {50, 40}, {100, 100}}, nullptr},
      {100,
       false,
       false,
       {{0, 0}, {60, 50}, {50, 60}},
       "Tone Curve Labels must be monotonically increasing."},
      {100, false, false, {{0, 0}, {-1, 50}}, "Missing Tone Curve Label."},
      {100, false, false, {{0, 0}, {101, 100}}, "Tone Curve Labels must not exceed 100/255."},
      {100, false, false, {{0, 0}, {100, -1}}, "Missing Tone Curve Value."},
      {100, false, false, {{0, 0}, {100, 100.5}}, "Tone Curve Values must not exceed 100/255."},
      // Each point is checked whole before the next, and before any order.
      {100, false, false, {{0, 101}, {-1, 0}}, "Tone Curve Values must not exceed 100/255."},
      {100, false, false, {{50, 0}, {0, -1}}, "Missing Tone Curve Value."},
      {100,
       false,
       false,
       {{0, 0}, {50, 60}, {100, 50}},
       "Tone Curve Values must be monotonically increasing."},
      // The values of a mirrored curve fall, whether or not it is inverse;
      // an inverse curve that is not mirrored rises like any other.
      {100, false, true, {{0, 100}, {50, 40}, {100, 0}}, nullptr},
      {100, true, true, {{0, 100}, {50, 40}, {100, 0}}, nullptr},
      {100,
       false,
       true,
       {{0, 100}, {50, 40}, {100, 45}},
       "Tone Curve Values must be monotonically decreasing."},
      {100, true, false, {{0, 0}, {100, 100}}, nullptr},
      {100,
       true,
       false,
       {{0, 100}, {50, 40}, {100, 0}},
       "Tone Curve Values must be monotonically increasing."},
      {255, false, false, {{0, 0}, {128, 200}, {255, 255}}, nullptr},
      {255, false, false, {{0, 0}, {256, 255}}, "Tone Curve Labels must not exceed 100/255."},
  };
  for (const ToneCurveCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "points " << c.points.size() << " range " << c.range
                 << (c.inverse ? " inverse" : "") << (c.mirrored ? " mirrored " : " ")
                 << (c.message ? c.message : "passes"));
    // A fresh curve of the default set: (0, 0) and (100, 100).
    Restart();
    core->SetToneCurveEditMode(false);
    core->SetToneCurveRange(c.range);
    core->SetToneCurveInverse(c.inverse);
    core->SetToneCurveMirrored(c.mirrored);
    for (size_t i = 0; i < c.points.size(); ++i) {
      core->SetToneCurvePoint(static_cast<int32_t>(i), false, c.points[i].first);
      core->SetToneCurvePoint(static_cast<int32_t>(i), true, c.points[i].second);
    }
    ASSERT_EQ(core->shownToneCurveSet.GetCurve(0).GetPointCount(), int32_t(c.points.size()));
    boxes.warnings.clear();
    EXPECT_EQ(core->ValidateToneCurve(), c.message == nullptr);
    EXPECT_EQ(boxes.warnings,
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

// The editor's Mirror (the values fall) and Inverse (outputs mapped back)
// on a new curve, the diagonal: each is stored at the end of the edit
// without a word and comes back after a restart.
TEST_F(DataSetsTest, MirroredAndInverseCurvesAreStoredAndKeptOverARestart) {
  struct Case {
    const char* name;
    bool mirrored, inverse;
    float first, last;  // the values of the points (0, ...) and (100, ...)
  };
  const Case cases[] = {
      {"Cyan", true, false, 100, 0},
      {"Magenta", false, true, 0, 100},
      {"Yellow", true, true, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToneCurveSet& shown = core->shownToneCurveSet;
    core->answers.push_back(true);
    core->texts.push_back(c.name);
    core->SelectToneCurveColorIndex(shown.GetCurveCount() - 1);
    ASSERT_STREQ(shown.GetCurve(shown.activeCurve).name, c.name);
    core->SetToneCurveEditMode(false);
    core->SetToneCurveEnabled(true);
    if (c.mirrored) core->SetToneCurveMirrored(true);
    if (c.inverse) core->SetToneCurveInverse(true);
    boxes.warnings.clear();
    EXPECT_TRUE(core->SetToneCurveEditMode(true));
    EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
    EXPECT_FALSE(core->IsToneCurveEditing());
  }
  Restart();
  const ToneCurveSet& stored = core->GetToneCurveSets()->GetSet(core->GetSelectedToneCurveSet());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToneCurve* curve = nullptr;
    for (int32_t i = 0; i < stored.GetCurveCount(); ++i)
      if (std::string(stored.GetCurve(i).name) == c.name) curve = &stored.GetCurve(i);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->enabled, 1);
    EXPECT_EQ(curve->decreasing, c.mirrored ? 1 : 0);
    EXPECT_EQ(curve->inverse != 0, c.inverse);
    ASSERT_EQ(curve->GetPointCount(), 2);
    EXPECT_EQ(curve->output[0], c.first);
    EXPECT_EQ(curve->output[1], c.last);
  }
}

TEST_F(DataSetsTest, ARefusedToneCurveKeepsItsEditAndTheSelectedSet) {
  core->answers.push_back(true);
  core->texts.push_back("Other");
  core->SelectToneCurveSetIndex(core->GetToneCurveSets()->GetCount() - 1);
  core->SelectToneCurveSetIndex(0);
  core->SetToneCurvePoint(1, false, 120);  // a label past the range
  ASSERT_TRUE(core->IsToneCurveEditing());

  core->calls.clear();
  EXPECT_FALSE(core->SetToneCurveEditMode(true));
  EXPECT_TRUE(core->IsToneCurveEditing());
  EXPECT_EQ(boxes.warnings.back(), "Tone Curve Labels must not exceed 100/255.");
  // Choosing another set needs the store: the popup goes back.
  core->SelectToneCurveSetIndex(1);
  EXPECT_EQ(core->GetSelectedToneCurveSet(), 0);
  EXPECT_EQ(core->Last("SelectToneCurveSet"), "SelectToneCurveSet(0)");
  EXPECT_EQ(core->GetToneCurveSets()->GetSet(0).GetCurve(0).input[1], 100.0f);

  // Mended, the store goes through into the list.
  core->SetToneCurvePoint(1, false, 90);
  EXPECT_TRUE(core->SetToneCurveEditMode(true));
  EXPECT_FALSE(core->IsToneCurveEditing());
  EXPECT_EQ(core->GetToneCurveSets()->GetSet(0).GetCurve(0).input[1], 90.0f);
}

TEST_F(DataSetsTest, EntriesAreAddedBeforeNewAndOnlyInksAfterDefaultAreDeleted) {
  // A new tone curve is offered as "Default" and starts as the diagonal.
  core->answers.push_back(true);
  core->SelectToneCurveColorIndex(1);
  EXPECT_EQ(core->Last("AskToneCurveColorName"), "AskToneCurveColorName(\"Default\")");
  const ToneCurveSet& curves = core->GetToneCurveSets()->GetSet(0);
  ASSERT_EQ(curves.GetCurveCount(), 3);
  EXPECT_STREQ(curves.GetCurve(1).name, "Default");
  EXPECT_EQ(curves.GetCurve(1).GetPointCount(), 2);
  EXPECT_EQ(curves.activeCurve, 1);

  // Ink set: "Paper" and "Default" stay; "Cyan" goes on Yes.
  for (int32_t kept : {0, 1}) {
    core->SelectInkIndex(kept);
    core->DeleteInk();
  }
  EXPECT_TRUE(boxes.questions.empty());
  EXPECT_EQ(core->spectralView.state.flags[3], 0);
  core->SelectInkIndex(2);
  EXPECT_EQ(core->spectralView.state.flags[3], 1);
  boxes.QueueAnswer(true);
  core->DeleteInk();
  EXPECT_EQ(boxes.questions,
            std::vector<std::string>{"Are you sure you want to delete this SpectralData Color?"});
  const SpectralDataSet& inks = core->GetInkSets()->GetSet(core->GetSelectedInkSet());
  EXPECT_STREQ(inks.GetSample(2).name, "Magenta");
  EXPECT_EQ(inks.activeSample, 1);

  // A dot-gain colour named on "<New...>" lands before it.
  core->answers.push_back(true);
  core->texts.push_back("Spot Orange");
  core->SelectDotGainColorIndex(1);
  const DotGainSet& gains = core->GetDotGainSets()->GetSet(0);
  ASSERT_EQ(gains.GetEntryCount(), 3);
  EXPECT_STREQ(gains.GetEntry(1).name, "Spot Orange");
  EXPECT_EQ(core->dotGainState.flags[5], 1);  // it may be deleted
}

TEST_F(DataSetsTest, ValueChangesBeginAnEditThatTheToggleStores) {
  core->calls.clear();
  core->SetDotGainLaserDot(2.5f, 0);
  EXPECT_TRUE(core->IsDotGainEditing());
  EXPECT_EQ(core->dotGainState.flags[0], 1);
  EXPECT_EQ(core->shownDotGainSet.GetEntry(0).laserDot, 2.5f);
  EXPECT_EQ(core->shownDotGainSet.GetEntry(0).dotSense, 0);
  // The list keeps its set until the edit is stored.
  EXPECT_NE(core->GetDotGainSets()->GetSet(0).GetEntry(0).laserDot, 2.5f);
  core->SetDotGainExposure(0.25f, 1);
  EXPECT_TRUE(core->SetDotGainEditMode(true));
  EXPECT_FALSE(core->IsDotGainEditing());
  EXPECT_EQ(core->GetDotGainSets()->GetSet(0).GetEntry(0).laserDot, 2.5f);
  EXPECT_EQ(core->GetDotGainSets()->GetSet(0).GetEntry(0).exposure, 0.25f);
  Restart();
  EXPECT_EQ(core->GetDotGainSets()->GetSet(0).GetEntry(0).exposure, 0.25f);
}

// The spectral editor's swatch shows the sample as the page shows it: under
// a light that gives none (Monitor White before it is measured) the page is
// lit by D50, and so is the swatch; the paper is near white, not black.
TEST_F(DataSetsTest, SwatchOfASampleUnderAnUnmeasuredLightIsItsColourUnderD50) {
  core->SelectLightSourceIndex(0);
  ASSERT_FALSE(core->GetLightSources()->GetSet(0).GetSample(0).GivesLight());
  core->SelectInkIndex(0);
  const uint32_t paper = core->spectralView.packedColour;
  for (int shift : {0, 8, 16}) EXPECT_GT((paper >> shift) & 0xFFu, 200u) << shift;
}

TEST_F(DataSetsTest, SpectralValuesMarkAnIncompleteSpectrumAndMeasurementsFillIt) {
  // A perfect white paper, so that the tint arithmetic below comes out round.
  core->SelectInkIndex(0);
  for (int32_t b = 0; b < 36; ++b) core->SetInkSpectralValue(b, 1.0);
  core->SetSpectralEditMode(true);
  core->SelectInkIndex(2);  // "Cyan", its last value taken back out
  core->SetInkSpectralValue(35, -1);
  core->SetInkSpectralValue(0, 0.5);
  ASSERT_TRUE(core->IsInkSetEditing());
  for (int32_t b = 1; b < 35; ++b) core->SetInkSpectralValue(b, 0.4);
  // One value still unset: the lamp shows red.
  EXPECT_EQ(core->spectralView.packedColour >> 24, 1u);
  core->SetInkSpectralValue(35, 0.3);
  EXPECT_NE(core->spectralView.packedColour >> 24, 1u);
  core->SetInkSpectralValue(7, -1);
  EXPECT_EQ(core->shownInkSet.GetSample(2).values[7], -1.0);
  EXPECT_EQ(core->spectralView.packedColour >> 24, 1u);
  core->SetSpectralEditMode(true);

  // Device 1 does not connect here; the scripted device does.
  std::vector<double> readings{0.2, 0.6, 1.0, 0.4, 0.45};
  core->Devices().InsertScanner(2, new CScriptedDevice(&readings));
  core->SelectInkDevice(1);
  EXPECT_EQ(core->GetInkDevice(), 0);
  core->SelectInkDevice(2);
  EXPECT_EQ(core->GetInkDevice(), 2);
  EXPECT_EQ(core->spectralView.state.flags[6], 1);

  // Not editing: each measurement goes into the list at once.
  const auto stored = [&]() -> const SpectralSample& {
    return core->GetInkSets()->GetSet(core->GetSelectedInkSet()).GetSample(2);
  };
  core->MeasureInk(false);
  EXPECT_EQ(stored().values[7], 0.2);
  EXPECT_EQ(stored().emissive, 0);
  // Paper sums 36, the solid 7.2, the tint 21.6: half way.
  core->MeasureInkTint();
  EXPECT_NEAR(stored().gainValue, 50.0, 1e-9);
  EXPECT_EQ(stored().values[7], 0.2);
  // A solid as light as the paper: the tint cannot be told and is 0.
  core->MeasureInk(false);
  core->MeasureInkTint();
  EXPECT_EQ(stored().gainValue, 0.0);
  EXPECT_FALSE(core->IsInkSetEditing());

  // The light-source editor measures with its own device: light source 0
  // as an emission, into the list while not editing.
  core->SelectLightSourceDevice(2);
  ASSERT_EQ(core->GetLightSourceDevice(), 2);
  core->SelectLightSourceIndex(0);
  EXPECT_EQ(core->lightSourceView.state.flags[6], 1);
  core->MeasureLightSource();
  const SpectralSample& light = core->GetLightSources()->GetSet(0).GetSample(0);
  EXPECT_EQ(light.values[20], 0.45);
  EXPECT_EQ(light.emissive, 1);
}

TEST_F(DataSetsTest, SelectionSetDeletionAsksAndFallsBackToDefault) {
  CSelectionList& sets = *core->GetSelectionSets();
  core->DeleteSelectionSet();
  EXPECT_TRUE(boxes.questions.empty());
  core->answers.push_back(true);
  core->texts.push_back("Crop");
  core->SelectSelectionSetIndex(sets.GetCount() - 1);
  ASSERT_EQ(sets.GetCount(), 3);

  boxes.QueueAnswer(false);
  core->DeleteSelectionSet();
  EXPECT_EQ(sets.GetCount(), 3);
  boxes.QueueAnswer(true);
  core->calls.clear();
  core->DeleteSelectionSet();
  EXPECT_EQ(boxes.questions,
            (std::vector<std::string>{"Are you sure you want to delete this Selection Set?",
                                      "Are you sure you want to delete this Selection Set?"}));
  EXPECT_EQ(sets.GetCount(), 2);
  EXPECT_EQ(core->GetSelectedSelectionSet(), 0);
  EXPECT_EQ(
      CallsNamed({"FillSelectionSetMenu", "SelectSelectionSet"}),
      (std::vector<std::string>{"FillSelectionSetMenu(ptr, 0)", "SelectSelectionSet(0, false)"}));
}

TEST_F(DataSetsTest, PaperColourTakesTheLibrarysColourAndBecomesRecent) {
  ColorLibrary& library = *core->GetColorLibrary();
  NamedColor cream = RGBNamedColor(1.0f, 0.95f, 0.8f);
  cream.SetName("Cream");
  ASSERT_TRUE(library.InsertColor(library.GetCount(), cream));
  const NamedColor stored = library.GetColor(library.GetCount() - 1);

  core->calls.clear();
  core->SelectPaperColor(RGBNamedColor(1.0f, 0.95f, 0.8f));
  EXPECT_EQ(core->GetPaperColor().id, stored.id);
  EXPECT_EQ(library.GetRecent(0).id, stored.id);
  EXPECT_EQ(core->Count("FillColorLibraryMenus"), 1);
  EXPECT_EQ(core->Count("ShowPaperColor"), 1);

  // The same colour again changes nothing but is shown.
  core->SelectLibraryPaperColor(library.GetCount() - 1);
  EXPECT_EQ(core->Count("FillColorLibraryMenus"), 1);
  EXPECT_EQ(core->Count("ShowPaperColor"), 2);

  // A colour of its own is kept without id and is not recent.
  core->SelectPaperColor(RGBNamedColor(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(core->GetPaperColor().id, -1);
  EXPECT_EQ(core->GetPaperColor().red, 0.5f);
  EXPECT_EQ(core->Count("FillColorLibraryMenus"), 1);
}

}  // namespace

namespace {

// The sample input with a one-bit job beside the CMYK pages: Ghostscript's
// separations of one page at 144 dpi, each file tagged with the job's name
// and page as the sample pages are.
class DotGainPageTest : public SampleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::WriteSamples());
    AddOneBitPlates();
    Start();
  }
};

TEST_F(DotGainPageTest, AStoredEditChangesTheShownTilesAndTheJobsSet) {
  ShowSample("Plates");
  CStatusRecord& status = *core->GetStatus();
  if (status.GetValue(kStatusDotGainApplied) != 1) core->ToggleDotGainDisplay();
  ASSERT_EQ(status.GetValue(kStatusDotGainApplied), 1);
  core->ZoomActualPixels();
  core->ShowDotGainEditorState();
  EXPECT_EQ(core->dotGainState.flags[3], 1);  // the edit may begin
  const uint64_t before = FirstTileSum(*core->GetRoamManager());
  ASSERT_NE(before, 0u);

  core->answers.push_back(true);
  core->texts.push_back("Heavy");
  core->SelectDotGainSetIndex(core->GetDotGainSets()->GetCount() - 1);
  const auto run = [&](CoreOperation operation, int32_t value, double number, bool modifier) {
    SCommandCall call;
    call.operation = operation;
    call.value = value;
    call.number = number;
    call.modifier = modifier;
    EXPECT_TRUE(core->RunCommandOperation(call));
  };
  run(CoreOperation::SetDotGainColorEnabled, 1, 0, false);
  run(CoreOperation::SetDotGainLaserDot, 0, 3.0, true);
  run(CoreOperation::SetDotGainExposure, 0, 0.8, true);
  EXPECT_TRUE(core->IsDotGainEditing());
  run(CoreOperation::SetDotGainEditMode, 1, 0, false);
  EXPECT_FALSE(core->IsDotGainEditing());

  const DotGainSet& stored = core->GetDotGainSets()->GetSet(core->GetSelectedDotGainSet());
  EXPECT_STREQ(stored.name, "Heavy");
  EXPECT_EQ(stored.GetEntry(0).laserDot, 3.0f);
  const SJobEntry& job = *core->GetCurrentJobs()->GetJob(SampleIndex("Plates"));
  EXPECT_EQ(job.dotGainSetId, stored.id);
  EXPECT_EQ(job.dotGainState, 1);
  EXPECT_NE(FirstTileSum(*core->GetRoamManager()), before);

  // A reduced level stores an open edit and offers no edit there.
  core->SetDotGainExposure(0.2f, 1);
  ASSERT_TRUE(core->IsDotGainEditing());
  const int32_t actual = core->GetRoamManager()->GetActualPixelsLevel();
  core->SetZoomLevel(actual + 1);
  ASSERT_EQ(core->GetZoomLevel(), actual + 1);
  EXPECT_FALSE(core->IsDotGainEditing());
  EXPECT_EQ(core->GetDotGainSets()->GetSet(core->GetSelectedDotGainSet()).GetEntry(0).exposure,
            0.2f);
  EXPECT_EQ(core->dotGainState.flags[3], 0);

  // Without a page the dot-gain editor hides, whatever the palette setting.
  status.SetValue(kStatusDotGainWindow, 1);
  core->ClosePage();
  EXPECT_EQ(core->dotGainState.shown, 0);
  ShowSample("Plates");
  EXPECT_EQ(core->dotGainState.shown, 1);
}

TEST_F(DataSetsTest, AToneCurveThatFailsItsCheckKeepsThePageAtFullSize) {
  ShowSample();
  core->ZoomActualPixels();
  const int32_t actual = core->GetZoomLevel();
  core->SetToneCurvePoint(1, true, -1);  // a value missing
  ASSERT_TRUE(core->IsToneCurveEditing());
  core->SetZoomLevel(actual + 1);
  EXPECT_EQ(core->GetZoomLevel(), actual);
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Missing Tone Curve Value."});
  EXPECT_TRUE(core->IsToneCurveEditing());
  core->SetToneCurvePoint(1, true, 100);
  core->SetZoomLevel(actual + 1);
  EXPECT_EQ(core->GetZoomLevel(), actual + 1);
  EXPECT_FALSE(core->IsToneCurveEditing());
}

}  // namespace

namespace {

// With both editors' palettes on, both editors show over every page, as the
// status record shows them, whatever the page's depth; only their menu
// commands follow the depth (dot gain on 1-bit pages, tone curves on 8-bit
// ones). A zoom leaves them shown; the palette settings stay on throughout.
TEST_F(DotGainPageTest, BothEditorsShowOverEveryPageWhileTheirPalettesAreOn) {
  CStatusRecord& status = *core->GetStatus();
  status.SetValue(kStatusDotGainWindow, 1);
  status.SetValue(kStatusToneCurveWindow, 1);
  if (status.GetValue(kStatusToneCurvesApplied) != 1) core->ToggleToneCurveDisplay();
  const struct {
    const char* job;
    bool dotGainCommand;
    bool toneCurveCommand;
  } pages[] = {{"Sample", false, true}, {"Plates", true, false}, {"Sample", false, true}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.job);
    ShowSample(page.job);
    EXPECT_EQ(core->dotGainState.shown, 1);
    EXPECT_EQ(core->toneCurveState.shown, 1);
    CommandState state;
    core->ComputeCommandState(state);
    EXPECT_EQ(state.flags[43], page.dotGainCommand);
    EXPECT_EQ(state.flags[44], page.toneCurveCommand);
    core->ZoomActualPixels();
    EXPECT_EQ(core->dotGainState.shown, 1);
    EXPECT_EQ(core->toneCurveState.shown, 1);
  }
  EXPECT_EQ(status.GetValue(kStatusDotGainWindow), 1);
  EXPECT_EQ(status.GetValue(kStatusToneCurveWindow), 1);
}

}  // namespace
