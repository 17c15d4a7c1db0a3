// The operation dialog's behaviour over a table of fake panes: the crop
// rectangle shown in each unit, typed, taken from a named selection and
// checked against the image; the rotate page's turn button; the controls
// that depend on the overwrite box and the job name; and what OK writes.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Scripted.h"
#include "ui/logic/OperationForm.h"

namespace {

namespace op = viewer::operation;
using viewer::LengthUnit;

// One control as the form and a test both see it. A new pane is already enabled, so an expectation
// of true also holds when the form never called Enable, while false proves a call.
struct FakePane {
  int32_t value = 0;
  std::string text;
  bool enabled = true;
  std::vector<std::string> items;
  int32_t icon = 0;
};

// The panes of one layout; any other id throws as a missing pane does.
class FakePanes : public viewer::OperationPanes {
 public:
  // Indexing the map here creates a default pane for each id. Later lookups use find, so the set
  // of panes stays as built.
  explicit FakePanes(std::vector<int32_t> ids) {
    for (int32_t id : ids) panes_[id];
  }
  // Uses find rather than the map's own indexing, which would insert a missing id and hide a
  // request for a pane the layout lacks. Both the form's setters and the tests go through here.
  FakePane& operator[](int32_t id) {
    auto it = panes_.find(id);
    if (it == panes_.end()) throw std::out_of_range("no pane " + std::to_string(id));
    return it->second;
  }
  const FakePane& At(int32_t id) const {
    auto it = panes_.find(id);
    if (it == panes_.end()) throw std::out_of_range("no pane " + std::to_string(id));
    return it->second;
  }
  int32_t GetValue(int32_t id) const override { return At(id).value; }
  // The setters store the new state and send no message. A change made by a test reaches the form
  // when the test calls ListenToMessage, or when the form next reads its panes.
  void SetValue(int32_t id, int32_t value) override { (*this)[id].value = value; }
  std::string GetText(int32_t id) const override { return At(id).text; }
  void SetText(int32_t id, const std::string& text) override { (*this)[id].text = text; }
  void Enable(int32_t id, bool enabled) override { (*this)[id].enabled = enabled; }
  void SetItems(int32_t id, const std::vector<std::string>& items) override {
    (*this)[id].items = items;
  }
  void SetIcon(int32_t id, int32_t icon) override { (*this)[id].icon = icon; }

 private:
  std::map<int32_t, FakePane> panes_;
};

// Pane ids of each kind's layout. FakePanes throws for an id outside the list, so building a Form
// and pressing OK also checks that the form keeps to its own layout. kNone yields an empty list,
// with which every pane access throws.
std::vector<int32_t> PanesOf(OperationKind kind) {
  switch (kind) {
    case OperationKind::kModify:
      return {1, 11, 12, 13, 14, 16, 17};
    case OperationKind::kMerge:
      return {10, 11, 12, 14};
    case OperationKind::kClean:
      return {2, 10, 12, 13, 14, 17};
    case OperationKind::kRotate:
      return {3, 4, 5, 12, 13, 14, 17};
    case OperationKind::kKnockout:
      return {11, 12, 13, 14, 17};
    case OperationKind::kCrop:
      return {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 17};
    case OperationKind::kNone:
      break;
  }
  return {};
}

// A dialog of one kind over its record.
struct Form {
  // The order of these members matters, since they are initialised as declared: panes reads
  // request.kind, and form is bound to panes. Moving request below panes would read the kind
  // before it exists.
  CScriptedMessageBoxes boxes;
  SOperationDetails request;
  FakePanes panes;
  viewer::COperationForm form{panes};

  // The kind is taken from the request member because details has been moved from by then. The
  // form works on this copy, so a test finds OK's results in f.request and still has its own
  // record to compare with.
  explicit Form(SOperationDetails details, std::vector<viewer::SCropEntry> entries = {})
      : request(std::move(details)), panes(PanesOf(request.kind)) {
    form.SetRequest(request, std::move(entries));
  }
  // A control changed by the user: its value, then its message.
  void Change(int32_t pane, int32_t value, int32_t message) {
    // The value has to be in the pane before the message is sent, because the form reacts to what
    // the pane then holds.
    panes[pane].value = value;
    form.ListenToMessage(message);
  }
  // Warnings pile up over the life of a Form, so an earlier one is still returned after a later
  // step succeeds.
  std::string LastWarning() const { return boxes.warnings.empty() ? "" : boxes.warnings.back(); }
};

// ---- Crop ----

// A page of 1440 x 720 pixels at 720 dpi, a crop of its left half, and one
// named selection.
SOperationDetails CropRecord() {
  // At 720 dpi, 720 pixels are one inch: the image measures 50.8 by 25.4 mm and the crop 25.4 by
  // 25.4 mm. The crop's left and top keep their defaults, which the tests expect to show as 0.
  SOperationDetails d;
  d.kind = OperationKind::kCrop;
  d.fileName = "Cyan.pgb";
  d.imageWidth = 1440;
  d.imageHeight = 720;
  d.cropWidth = 720;
  d.cropHeight = 720;
  d.xResolution = d.yResolution = 720;
  d.lengthUnit = static_cast<int32_t>(LengthUnit::kPixel);
  return d;
}

// In pixels: left, top, width, height. "None" takes item 1 of the popup, so this entry is item 2,
// while the record stores it as cropPreset 1.
const std::vector<viewer::SCropEntry> kEntries{{"Bar code", 100, 50, 200, 100}};

// Goes through ItemOfUnit so that the rows name a unit and not its position in the popup.
void Unit(Form& f, LengthUnit unit) {
  f.Change(op::kUnitPopup, viewer::ItemOfUnit(unit), op::kMsgUnit);
}
void Select(Form& f, int32_t item) {
  f.Change(op::kCropSelectionPopup, item, op::kMsgCropSelection);
}
// Types the four fields and reads them as their message does.
bool Type(Form& f, const char* left, const char* top, const char* width, const char* height) {
  const char* texts[] = {left, top, width, height};
  // Relies on the four fields having consecutive ids in the order left, top, width, height.
  for (int i = 0; i < 4; ++i) f.panes[op::kLeftField + i].text = texts[i];
  const size_t warnings = f.boxes.warnings.size();
  // A single message, that of the width field, stands for all four edits.
  f.form.ListenToMessage(op::kMsgLeft + 2);
  // Compares counts rather than looking at the last warning, so that one left over from an earlier
  // step is not taken for a refusal of this text.
  return f.boxes.warnings.size() == warnings;
}

TEST(OperationForm, CropFieldsInEachUnitTypedOrSelectedAndChecked) {
  // Each row runs act on a fresh form, compares the panes with shown, then presses OK. The crop
  // column is compared when warning is empty, which is why the refused rows leave it as {}.
  struct Row {
    const char* what;
    std::function<bool(Form&)> act;    // false when a step was refused
    std::array<const char*, 6> shown;  // left, top, width, height, image width and height
    bool fieldsEnabled;
    std::string warning;          // the last warning; empty when none
    std::array<int32_t, 4> crop;  // what OK writes, when it passes
  } rows[] = {
      {"pixels show as integers",
       [](Form&) { return true; },
       {"0", "0", "720", "720", "1440", "720"},
       true,
       "",
       {0, 0, 720, 720}},
      {"millimetres with four decimals",
       [](Form& f) { return Unit(f, LengthUnit::kMillimetre), true; },
       {"0.0000", "0.0000", "25.4000", "25.4000", "50.8000", "25.4000"},
       true,
       "",
       {0, 0, 720, 720}},
      {"typed millimetres become pixels",
       [](Form& f) {
         // The unit must change before the typing, or 25.4 would be read as pixels. At 720 / 25.4
         // pixels per millimetre, 25.4 becomes 720 and 12.7 becomes 360. The typed text stays as
         // it is and is not padded to four decimals.
         Unit(f, LengthUnit::kMillimetre);
         return Type(f, "25.4", "0", "12.7", "25.4");
       },
       {"25.4", "0", "12.7", "25.4", "50.8000", "25.4000"},
       true,
       "",
       {720, 0, 360, 720}},
      {"an untouched field keeps its exact length",
       [](Form& f) {
         const bool typed = Type(f, "3", "0", "100", "100");
         Unit(f, LengthUnit::kMillimetre);  // 3 px show as 0.1058 mm, which is 2.999 px
         // 5 mm are 141.73 pixels and the row expects 141, so the fraction is dropped. Reading the
         // left field back from its text would therefore turn 2.999 into 2, which is why an
         // unedited field must keep its stored 3.
         f.panes[op::kLeftField + 2].text = "5";
         f.form.ListenToMessage(op::kMsgLeft + 2);
         return typed;
       },
       {"0.1058", "0.0000", "5", "3.5278", "50.8000", "25.4000"},
       true,
       "",
       {3, 0, 141, 100}},
      {"the whole image passes",
       [](Form& f) { return Type(f, "0", "0", "1440", "720"); },
       {"0", "0", "1440", "720", "1440", "720"},
       true,
       "",
       {0, 0, 1440, 720}},
      {"empty fields count as 0",
       [](Form& f) { return Type(f, "", " ", "10", "10"); },
       {"", " ", "10", "10", "1440", "720"},
       true,
       "",
       {0, 0, 10, 10}},
      {"one pixel wider than the image",
       [](Form& f) { return Type(f, "0", "0", "1441", "720"); },
       {"0", "0", "1441", "720", "1440", "720"},
       true,
       "Crop area extends beyond image boundaries.",
       {}},
      {"width 0",
       [](Form& f) { return Type(f, "0", "0", "0", "720"); },
       {"0", "0", "0", "720", "1440", "720"},
       true,
       "Please enter a valid (positive) value for Width.",
       {}},
      {"height 0",
       [](Form& f) { return Type(f, "0", "0", "5", "0"); },
       {"0", "0", "5", "0", "1440", "720"},
       true,
       "Please enter a valid (positive) value for Height.",
       {}},
      {"a negative left",
       [](Form& f) { return Type(f, "-1", "0", "5", "5"); },
       {"-1", "0", "5", "5", "1440", "720"},
       true,
       "Please enter a valid (positive) Left coordinate.",
       {}},
      {"left at the image's width",
       [](Form& f) { return Type(f, "1440", "0", "1", "1"); },
       {"1440", "0", "1", "1", "1440", "720"},
       true,
       "Left and Top coordinates must be within the image boundaries.",
       {}},
      {"top at the image's height",
       [](Form& f) { return Type(f, "0", "720", "1", "1"); },
       {"0", "720", "1", "1", "1440", "720"},
       true,
       "Left and Top coordinates must be within the image boundaries.",
       {}},
      {"1e30 millimetres do not fit 32 bits",
       [](Form& f) {
         // About 2.8e31 pixels, far beyond a 32-bit integer, so the range has to be checked before
         // the conversion. The warning names the field at fault.
         Unit(f, LengthUnit::kMillimetre);
         return Type(f, "0", "0", "1e30", "1");
       },
       {"0", "0", "1e30", "1", "50.8000", "25.4000"},
       true,
       "Please enter a valid value for Width.",
       {}},
      {"pixels beyond 32 bits",
       [](Form& f) { return Type(f, "0", "0", "5", "2147483648"); },
       {"0", "0", "5", "2147483648", "1440", "720"},
       true,
       "Please enter a valid value for Height.",
       {}},
      {"a number with letters after it",
       [](Form& f) { return Type(f, "12abc", "0", "5", "5"); },
       {"12abc", "0", "5", "5", "1440", "720"},
       true,
       "Please enter a valid Left coordinate.",
       {}},
      {"a selection disables the fields and shows its rectangle",
       [](Form& f) { return Select(f, 2), true; },
       {"100", "50", "200", "100", "1440", "720"},
       false,
       "",
       {100, 50, 200, 100}},
      {"a selection in millimetres",
       [](Form& f) {
         // The entry is kept in pixels and its display follows the unit even while the fields are
         // disabled: 100 * 25.4 / 720 = 3.5278 and 200 * 25.4 / 720 = 7.0556.
         Select(f, 2);
         return Unit(f, LengthUnit::kMillimetre), true;
       },
       {"3.5278", "1.7639", "7.0556", "3.5278", "50.8000", "25.4000"},
       false,
       "",
       {100, 50, 200, 100}},
      {"None shows the typed rectangle again",
       [](Form& f) {
         // The typed rectangle has to be remembered while the selection's 100, 50, 200, 100 is on
         // show, as the fields themselves are overwritten.
         const bool typed = Type(f, "10", "20", "30", "40");
         Select(f, 2);
         Select(f, 1);
         return typed;
       },
       {"10", "20", "30", "40", "1440", "720"},
       true,
       "",
       {10, 20, 30, 40}},
      {"a selection beyond the list goes back to None",
       [](Form& f) {
         // The popup has two items, so 3 is the first one past the end. The result here is whether
         // the popup went back to item 1; the warning alone does not count as a refusal.
         Select(f, 3);
         return f.panes[op::kCropSelectionPopup].value == 1;
       },
       {"0", "0", "720", "720", "1440", "720"},
       true,
       "Error changing selection",
       {0, 0, 720, 720}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new form for each row keeps units, selections and warnings from leaking into the next one.
    Form f(CropRecord(), kEntries);
    bool accepted = row.act(f);
    for (int i = 0; i < 4; ++i) {
      // Checked before OK is pressed, so these are the texts the user would see after the steps.
      EXPECT_EQ(f.panes[op::kLeftField + i].text, row.shown[i]);
      EXPECT_EQ(f.panes[op::kLeftField + i].enabled, row.fieldsEnabled);
    }
    EXPECT_EQ(f.panes[op::kImageWidthText].text, row.shown[4]);
    EXPECT_EQ(f.panes[op::kImageHeightText].text, row.shown[5]);
    // Taken after the steps and just before OK, so that a difference can come from Validate alone.
    const SOperationDetails before = f.request;
    // Validate stands first so that it runs even when a step was refused. With the operands
    // swapped, && would skip it.
    accepted = f.form.Validate() && accepted;
    EXPECT_EQ(f.LastWarning(), row.warning);
    // That one warning comes from the popup, which has already recovered by going back to None, so
    // OK still passes.
    EXPECT_EQ(accepted, row.warning.empty() || row.warning == "Error changing selection");
    if (row.warning.empty()) {
      EXPECT_EQ(f.request.cropLeft, row.crop[0]);
      EXPECT_EQ(f.request.cropTop, row.crop[1]);
      EXPECT_EQ(f.request.cropWidth, row.crop[2]);
      EXPECT_EQ(f.request.cropHeight, row.crop[3]);
      // Disabled fields mean that the one named entry is chosen, stored as 1; 0 stands for None.
      EXPECT_EQ(f.request.cropPreset, row.fieldsEnabled ? 0 : 1);
    } else {
      EXPECT_EQ(f.request.cropWidth, before.cropWidth);  // a refusal writes nothing
    }
  }
}

// A stored preset wins over the record's own rectangle when the dialog opens. The record's left is
// 0, so 0.3528 has to come from the entry: 100 pixels are 3.5278 mm, or 0.3528 cm.
TEST(OperationForm, CropPopupsFromTheRecord) {
  SOperationDetails d = CropRecord();
  d.lengthUnit = static_cast<int32_t>(LengthUnit::kCentimetre);
  d.cropPreset = 1;
  Form f(d, kEntries);
  EXPECT_EQ(f.panes[op::kCropSelectionPopup].items, (std::vector<std::string>{"None", "Bar code"}));
  EXPECT_EQ(f.panes[op::kCropSelectionPopup].value, 2);
  EXPECT_EQ(f.panes[op::kUnitPopup].value, 2);  // cm is the second item
  EXPECT_EQ(f.panes[op::kLeftField].text, "0.3528");
  EXPECT_FALSE(f.panes[op::kLeftField].enabled);
}

// ---- Rotate ----

TEST(OperationForm, TurnButtonAndOrientationPicture) {
  SOperationDetails d;
  d.kind = OperationKind::kRotate;
  d.fileName = "Black.pgb";
  d.rotateAngle = 270;
  Form f(d);
  // Items count quarter turns from 1, so 270 degrees is 270 / 90 + 1 = 4.
  EXPECT_EQ(f.panes[op::kRotationPopup].value, 4);
  EXPECT_EQ(f.panes[op::kOrientationIcon].icon, 610 + 6);  // three quarter turns

  f.form.ListenToMessage(op::kMsgTurn);  // 270 + 90 wraps to 0 and mirrors
  EXPECT_EQ(f.panes[op::kRotationPopup].value, 1);
  EXPECT_EQ(f.panes[op::kMirrorBox].value, 1);
  // The expected pictures fit 610 plus two for each quarter turn plus one for the mirror: 270
  // plain gives 6, 0 mirrored gives 1 and 90 plain gives 2.
  EXPECT_EQ(f.panes[op::kOrientationIcon].icon, 610 + 1);

  // With the mirror on, a turn adds 270 in place of 90. From 0 that gives 270 without passing 360,
  // so the mirror stays as it was.
  f.form.ListenToMessage(op::kMsgTurn);  // mirrored: 90 + 180
  EXPECT_EQ(f.panes[op::kRotationPopup].value, 4);
  EXPECT_EQ(f.panes[op::kMirrorBox].value, 1);

  // Clearing the mirror by hand leaves the angle at 270; just the picture follows.
  f.Change(op::kMirrorBox, 0, op::kMsgMirror);
  EXPECT_EQ(f.panes[op::kOrientationIcon].icon, 610 + 6);
  f.Change(op::kRotationPopup, 2, op::kMsgRotation);
  EXPECT_EQ(f.panes[op::kOrientationIcon].icon, 610 + 2);

  // OK writes the last state of the controls, item 2 as (2 - 1) * 90, and nothing of the turns
  // made on the way.
  ASSERT_TRUE(f.form.Validate());
  EXPECT_EQ(f.request.rotateAngle, 90);
  EXPECT_EQ(f.request.rotateMirror, 0);
}

// ---- Dependent controls ----

TEST(OperationForm, OverwriteBoxAndJobNameDecideTheReplaceBox) {
  SOperationDetails d;
  d.kind = OperationKind::kClean;
  d.overwrite = 1;
  d.replaceSource = 1;
  d.fileName = "Cyan.pgb";
  Form clean(d);
  // The record asks for both overwrite and replace. Overwriting rules the other out, so the
  // replace box opens cleared and disabled despite the stored 1.
  EXPECT_FALSE(clean.panes[op::kFileNameField].enabled);
  EXPECT_FALSE(clean.panes[op::kReplaceBox].enabled);
  EXPECT_EQ(clean.panes[op::kReplaceBox].value, 0);
  EXPECT_TRUE(clean.panes[op::kOverwriteDependent].enabled);
  clean.Change(op::kOverwriteBox, 0, op::kMsgOverwrite);
  EXPECT_TRUE(clean.panes[op::kFileNameField].enabled);
  EXPECT_TRUE(clean.panes[op::kReplaceBox].enabled);
  EXPECT_FALSE(clean.panes[op::kOverwriteDependent].enabled);

  // Resetting the record drops the overwrite flag, which would otherwise disable the replace box
  // here too.
  d = {};
  d.kind = OperationKind::kModify;
  d.jobName = "Brochure";
  d.colorantName = "Cyan";
  d.fileName = "Cyan.pgb";
  d.oneJobName = 1;
  Form modify(d);
  EXPECT_TRUE(modify.panes[op::kJobNameField].enabled);
  EXPECT_TRUE(modify.panes[op::kReplaceBox].enabled);
  EXPECT_TRUE(modify.panes[op::kJobNameButton].enabled);
  modify.panes[op::kJobNameField].text = "Leaflet";  // another name forces "replace"
  modify.form.ListenToMessage(op::kMsgJobName);
  EXPECT_FALSE(modify.panes[op::kReplaceBox].enabled);
  EXPECT_EQ(modify.panes[op::kReplaceBox].value, 1);
  // The typed name is compared with the record's job name, so typing the original again releases
  // the box.
  modify.panes[op::kJobNameField].text = "Brochure";
  modify.form.ListenToMessage(op::kMsgJobName);
  EXPECT_TRUE(modify.panes[op::kReplaceBox].enabled);

  d.preparedCount = 1;  // later separations keep the first one's name
  d.jobNameChanged = 1;
  // Built from the same d, which the earlier form left untouched because it edits its own copy.
  // The forced replace now comes from jobNameChanged in the record, as nothing is typed.
  Form later(d);
  EXPECT_FALSE(later.panes[op::kJobNameField].enabled);
  EXPECT_FALSE(later.panes[op::kJobNameButton].enabled);
  EXPECT_FALSE(later.panes[op::kReplaceBox].enabled);
  EXPECT_EQ(later.panes[op::kReplaceBox].value, 1);
}

// ---- OK ----

TEST(OperationForm, OkWithoutChangesKeepsEveryKindsRecord) {
  for (OperationKind kind :
       {OperationKind::kModify, OperationKind::kMerge, OperationKind::kClean,
        OperationKind::kRotate, OperationKind::kKnockout, OperationKind::kCrop}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The crop kind needs a real image and rectangle, since OK refuses a width of 0.
    SOperationDetails d = kind == OperationKind::kCrop ? CropRecord() : SOperationDetails{};
    d.kind = kind;
    d.fileName = "Magenta.pgb";
    d.colorantName = "Magenta";
    d.jobName = "Brochure";
    // The fields are filled for every kind, including those its layout has no pane for, so a value
    // that OK resets or fails to carry over shows up below.
    d.polarity = 1;
    d.replaceSource = 1;
    d.cleanNeighbourhood = 2;
    d.knockoutOption = 1;
    d.rotateAngle = 180;
    d.rotateMirror = 1;
    Form f(d, kEntries);
    ASSERT_TRUE(f.form.Validate());
    EXPECT_TRUE(f.boxes.warnings.empty());
    EXPECT_EQ(f.request.fileName, d.fileName);
    EXPECT_EQ(f.request.colorantName, d.colorantName);
    EXPECT_EQ(f.request.jobName, d.jobName);
    EXPECT_EQ(f.request.polarity, d.polarity);
    EXPECT_EQ(f.request.replaceSource, d.replaceSource);
    EXPECT_EQ(f.request.cleanNeighbourhood, d.cleanNeighbourhood);
    EXPECT_EQ(f.request.knockoutOption, d.knockoutOption);
    EXPECT_EQ(f.request.rotateAngle, d.rotateAngle);
    EXPECT_EQ(f.request.rotateMirror, d.rotateMirror);
    EXPECT_EQ(f.request.cropWidth, d.cropWidth);
  }
}

TEST(OperationForm, EmptyNamesAreRefusedInOrderAndLongOnesCut) {
  SOperationDetails d;
  d.kind = OperationKind::kModify;
  Form f(d);
  const char* expected[] = {"Please enter a Job Name.", "Please enter a Color Name.",
                            "Please enter a File Name."};
  const int32_t fill[] = {op::kJobNameField, op::kColorNameField, op::kFileNameField};
  // Each pass fills just the field complained about, so the next OK gets one check further and the
  // order of the warnings is proved.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(f.form.Validate());
    EXPECT_EQ(f.LastWarning(), expected[i]);
    // 202 bytes, ending in a two-byte UTF-8 character. The cuts at 127 and 63 fall among the x's,
    // and OK shortens the names without refusing them.
    f.panes[fill[i]].text = std::string(200, 'x') + "\xC3\xA9";
  }
  ASSERT_TRUE(f.form.Validate());
  EXPECT_EQ(f.request.jobName, std::string(127, 'x'));
  EXPECT_EQ(f.request.colorantName, std::string(63, 'x'));
  EXPECT_EQ(f.request.fileName, std::string(127, 'x'));

  d = {};
  d.kind = OperationKind::kMerge;
  d.fileName = "M.pgb";
  d.colorantName = "M";
  Form merge(d);
  // A record whose polarity was left at its default opens on item 2; item 1 is written back as
  // polarity 1.
  EXPECT_EQ(merge.panes[op::kPolarityChoice].value, 2);
  merge.panes[op::kPolarityChoice].value = 1;
  // Passes with an empty job name, which the modify kind refuses.
  ASSERT_TRUE(merge.form.Validate());
  EXPECT_EQ(merge.request.polarity, 1);
  EXPECT_EQ(merge.request.overwrite, 0);  // merge has no overwrite box
}

}  // namespace
