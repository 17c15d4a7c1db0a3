/*
 * Builds the layouts of the six operation kinds and connects their controls to the form that holds
 * the operation's logic. Each layout function lists its own panes and Make adds the rows they
 * share and works out the height. The layouts must be registered before a dialog is constructed.
 * Run fills the controls through SetRequest and waits for an answer; the form reads and writes
 * panes through the OperationPanes overrides at the end. Typed crop numbers are only marked by
 * cropTyped_ at first, and TakeTypedCrop hands them to the form later.
 */
#include "ui/OperationDialog.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "foundation/Orientation.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace op = operation;

PaneSpec OperationButton(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}
PaneSpec OperationLabel(kit::PaneIDT id, QRect frame, const char* text) {
  return {.classId = cls::kStaticText, .id = id, .frame = frame, .text = text};
}
PaneSpec OperationField(kit::PaneIDT id, QRect frame, kit::MessageT message = 0) {
  return {.classId = cls::kEditField, .id = id, .frame = frame, .message = message};
}
PaneSpec OperationBox(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message = 0) {
  return {.classId = cls::kCheckBox, .id = id, .frame = frame, .text = title, .message = message};
}
PaneSpec OperationPopup(kit::PaneIDT id, QRect frame, std::vector<std::string> items,
                        kit::MessageT message = 0) {
  // The members are initialised in the order written, so the item count is read before the items
  // are moved away. Items count from 1; an empty popup gets 0 for value, minimum and maximum.
  return {.classId = cls::kPopup,
          .id = id,
          .frame = frame,
          .message = message,
          .value = items.empty() ? 0 : 1,
          .min = items.empty() ? 0 : 1,
          .max = int32_t(items.size()),
          .items = std::move(items)};
}

constexpr int kOperationWidth = 420;
constexpr int kRow = 32;

// The rows every kind ends with, from y: the file name, the overwrite and
// replace boxes with the note that follows the overwrite box, the buttons.
void AddCommonRows(std::vector<PaneSpec>& panes, std::vector<kit::PaneIDT>& listen, int y,
                   bool overwrite) {
  // The label sits 4 pixels below the field's top, which centres its 20 pixels on the field's 24
  // to within 2. Fields start at 116 and are 288 wide, so they end at 404 and leave 16 pixels of
  // the 420 free.
  panes.push_back(OperationLabel(0, QRect(16, y + 4, 96, 20), "File Name:"));
  panes.push_back(OperationField(op::kFileNameField, QRect(116, y, kOperationWidth - 132, 24)));
  y += kRow;
  if (overwrite) {
    panes.push_back(OperationBox(op::kOverwriteBox, QRect(116, y, kOperationWidth - 132, 22),
                                 "Overwrite the separation", op::kMsgOverwrite));
    listen.push_back(op::kOverwriteBox);
    y += 26;
    panes.push_back({.classId = cls::kStaticText,
                     .id = op::kOverwriteDependent,
                     .frame = QRect(136, y, kOperationWidth - 152, 18),
                     .text = "The result takes the separation's place.",
                     .flags = kit::paneflag::kItalic});
    y += 24;
  }
  panes.push_back(OperationBox(op::kReplaceBox, QRect(116, y, kOperationWidth - 132, 22),
                               "Replace the source in the job"));
  y += 40;
  panes.push_back(
      OperationButton(20, QRect(kOperationWidth - 288, y, 84, 26), "Cancel", op::kMsgCancel));
  panes.push_back(
      OperationButton(21, QRect(kOperationWidth - 196, y, 84, 26), "To All", op::kMsgToAll));
  // OK has to stay the last pane added, because Make takes the layout's height from the last one.
  panes.push_back(OperationButton(22, QRect(kOperationWidth - 104, y, 84, 26), "OK", op::kMsgOK));
  listen.insert(listen.end(), {20, 21, 22});
}

// Puts the shared rows below the lowest of the given panes, then sizes the layout to fit.
// QRect::bottom() is the last row inside the rectangle, top + height - 1. For Modify the lowest
// panes end at 71, so the shared rows start at 83 and the buttons at 205; OK ends at 230 and the
// height becomes 247, which leaves 16 rows under the buttons.
kit::Layout Make(int32_t id, const char* title, std::vector<PaneSpec> panes,
                 std::vector<kit::PaneIDT> listen, bool overwrite) {
  int y = 16;
  for (const PaneSpec& pane : panes) y = std::max(y, pane.frame.bottom() + 12);
  AddCommonRows(panes, listen, y, overwrite);
  kit::Layout layout;
  layout.layoutId = id;
  layout.title = title;
  layout.size = QSize(kOperationWidth, panes.back().frame.bottom() + 17);
  layout.panes = std::move(panes);
  layout.listenTo = std::move(listen);
  return layout;
}

const std::vector<std::string> kPolarityItems{"Negative", "Positive"};

kit::Layout Modify() {
  return Make(op::kModifyLayout, "Modify",
              {OperationLabel(0, QRect(16, 20, 96, 20), "Job Name:"),
               OperationField(op::kJobNameField, QRect(116, 16, 188, 24), op::kMsgJobName),
               OperationButton(op::kJobNameButton, QRect(312, 15, 92, 26), "Job Name", 0),
               OperationLabel(0, QRect(16, 52, 96, 20), "Color Name:"),
               OperationField(op::kColorNameField, QRect(116, 48, 196, 24))},
              {op::kJobNameField}, true);
}

kit::Layout Merge() {
  return Make(op::kMergeLayout, "Merge",
              {OperationLabel(0, QRect(16, 20, 96, 20), "Color Name:"),
               OperationField(op::kColorNameField, QRect(116, 16, 196, 24)),
               OperationLabel(0, QRect(16, 52, 96, 20), "Polarity:"),
               OperationPopup(op::kPolarityChoice, QRect(116, 48, 140, 26), kPolarityItems)},
              {}, false);
}

kit::Layout Clean() {
  return Make(op::kCleanLayout, "Clean",
              {OperationLabel(0, QRect(16, 20, 96, 20), "Neighbours:"),
               OperationPopup(op::kCleanModePopup, QRect(116, 16, 140, 26), {"Eight", "Four"}),
               OperationLabel(0, QRect(16, 52, 96, 20), "Polarity:"),
               OperationPopup(op::kPolarityChoice, QRect(116, 48, 140, 26), kPolarityItems)},
              {}, true);
}

kit::Layout RotateLayout() {
  return Make(
      op::kRotateLayout, "Rotate",
      {OperationLabel(0, QRect(16, 20, 96, 20), "Rotation:"),
       OperationPopup(op::kRotationPopup, QRect(116, 16, 120, 26),
                      {"0\xC2\xB0", "90\xC2\xB0", "180\xC2\xB0", "270\xC2\xB0"}, op::kMsgRotation),
       OperationBox(op::kMirrorBox, QRect(116, 50, 120, 22), "Mirror", op::kMsgMirror),
       OperationButton(6, QRect(116, 80, 84, 26), "Turn", op::kMsgTurn),
       OperationLabel(op::kOrientationIcon, QRect(300, 20, 64, 64), "")},
      {op::kRotationPopup, op::kMirrorBox, 6}, true);
}

kit::Layout Knockout() {
  return Make(op::kKnockoutLayout, "Knockout",
              {OperationBox(op::kKnockoutBox, QRect(116, 16, kOperationWidth - 132, 22),
                            "Knock out the other colors")},
              {}, true);
}

kit::Layout Crop() {
  std::vector<PaneSpec> panes{
      OperationLabel(0, QRect(16, 20, 96, 20), "Selection:"),
      OperationPopup(op::kCropSelectionPopup, QRect(116, 16, 200, 26), {"None"},
                     op::kMsgCropSelection),
      OperationLabel(0, QRect(16, 52, 96, 20), "Units:"),
      OperationPopup(op::kUnitPopup, QRect(116, 48, 140, 26),
                     {"Inches", "Centimetres", "Millimetres", "Pixels", "Points"}, op::kMsgUnit),
      OperationLabel(0, QRect(16, 84, 96, 20), "Image:"),
      OperationLabel(op::kImageWidthText, QRect(116, 84, 96, 20), ""),
      OperationLabel(0, QRect(214, 84, 16, 20), "\xC3\x97"),
      OperationLabel(op::kImageHeightText, QRect(232, 84, 96, 20), "")};
  const char* names[] = {"Left:", "Top:", "Width:", "Height:"};
  // Lays the four fields out in two columns: i = 3 gives x 214 and y 148, so Height stands below
  // Top. Pane ids and messages both grow with i, so kLeftField and kMsgLeft must each be followed
  // by three free numbers in the order left, top, width, height. The constructor and
  // ListenToMessage count on the same runs.
  for (int i = 0; i < 4; ++i) {
    const int x = i % 2 == 0 ? 16 : 214;
    const int y = 116 + (i / 2) * kRow;
    panes.push_back(OperationLabel(0, QRect(x, y + 4, 60, 20), names[i]));
    panes.push_back(
        OperationField(op::kLeftField + i, QRect(x + 60, y, 120, 24), op::kMsgLeft + i));
  }
  return Make(op::kCropLayout, "Crop", std::move(panes),
              {op::kCropSelectionPopup, op::kUnitPopup, op::kLeftField, op::kLeftField + 1,
               op::kLeftField + 2, op::kLeftField + 3},
              true);
}

// The orientation pictures: a letter F turned and mirrored as the code says,
// drawn for screens of ratio 1 and 2.
QIcon OrientationPicture(OrientationCode code) {
  const DecodedOrientation orientation = DecodeOrientation(code);
  QIcon icon;
  for (int ratio : {1, 2}) {
    QPixmap pixmap(64 * ratio, 64 * ratio);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    // Scales the drawing so that the coordinates below are the same for both ratios, on a square
    // of 64.
    painter.scale(ratio, ratio);
    // A pen of width 0 is cosmetic in Qt: the frame stays one device pixel wide whatever the
    // scale.
    painter.setPen(QPen(Qt::gray, 0));
    painter.drawRect(0, 0, 63, 63);
    painter.translate(32, 32);
    // Qt applies the later transformation to the drawing first, so the letter is turned and then
    // mirrored. At 90 degrees its top, (0, -20), goes to (20, 0) and mirroring takes it to (-20,
    // 0); with the two calls swapped it would end at (20, 0).
    if (orientation.mirrored) painter.scale(-1, 1);
    painter.rotate(orientation.angle);
    painter.fillRect(-12, -20, 8, 40, Qt::black);
    painter.fillRect(-12, -20, 26, 8, Qt::black);
    painter.fillRect(-12, -4, 18, 7, Qt::black);
    painter.end();
    // Set only after painting has ended. A painter opened on a pixmap that already has a ratio
    // scales by it on its own, and the scale above would then count twice.
    pixmap.setDevicePixelRatio(ratio);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

void RegisterOperationLayouts() {
  using kit::Registrar;
  Registrar::RegisterLayout(op::kModifyLayout, Modify);
  Registrar::RegisterLayout(op::kMergeLayout, Merge);
  Registrar::RegisterLayout(op::kCleanLayout, Clean);
  Registrar::RegisterLayout(op::kRotateLayout, RotateLayout);
  Registrar::RegisterLayout(op::kKnockoutLayout, Knockout);
  Registrar::RegisterLayout(op::kCropLayout, Crop);
}

OperationDialog::OperationDialog(OperationKind kind, std::vector<SCropEntry> entries,
                                 QWidget* parent)
    : kit::Dialog(OperationLayout(kind), "", parent), entries_(std::move(entries)) {
  const int32_t layoutId = OperationLayout(kind);
  // Layout number 0 means that the kind has no layout, so construction stops before any pane is
  // built or looked up.
  if (layoutId == 0) throw kit::KitError(kit::kErrAssert, "no layout for the operation kind");
  kit::BuildLayout(layoutId, this, this);
  setWindowTitle(QString::fromStdString(kit::Registrar::GetLayout(layoutId).title));
  // OK and To All are left out here, because ListenToMessage ends the run for them itself once the
  // entries pass.
  SetEndMessages({op::kMsgCancel, kit::kMsgCancel});
  SetDefaultButton(22);
  SetCancelButton(20);
  if (kind == OperationKind::kCrop) {
    for (int i = 0; i < 4; ++i) {
      auto& field = FindPaneAs<kit::EditField>(op::kLeftField + i, kit::kErrAssert);
      // Covers Return and leaving the field. The connection has this dialog as its context, so Qt
      // drops it when the dialog is destroyed.
      QObject::connect(&field, &QLineEdit::editingFinished, this, [this] { TakeTypedCrop(); });
    }
  }
}

void OperationDialog::SetRequest(SOperationDetails& request) {
  form_.SetRequest(request, entries_);
  // Cleared after the form has filled the fields, so that the text it put there does not count as
  // typed.
  cropTyped_ = false;
  show();
}

OperateAnswer OperationDialog::Run(SOperationDetails& request) {
  SetRequest(request);
  const kit::MessageT answer = kit::RunModal(*this);
  if (answer == op::kMsgOK) return OperateAnswer::kOK;
  if (answer == op::kMsgToAll) return OperateAnswer::kToAll;
  // Every other end of the run counts as Cancel, the close box included.
  return OperateAnswer::kCancel;
}

// Answers whether the crop fields can be relied on: true when nothing typed is waiting or the form
// accepted it, false when the form refused it or a read is still going on. The guard makes a call
// from within ReadCropFields answer false instead of reading, and warning, a second time.
bool OperationDialog::TakeTypedCrop() {
  // The warning of a refused field may end the field's editing again.
  if (!cropTyped_ || readingCrop_) return !cropTyped_;
  readingCrop_ = true;
  const bool read = form_.ReadCropFields();
  readingCrop_ = false;
  // A refused entry stays marked as typed, so the next OK reads it again and cannot pass over it.
  if (read) cropTyped_ = false;
  return read;
}

void OperationDialog::ListenToMessage(kit::MessageT message, void* param) {
  switch (message) {
    case op::kMsgOK:
    case op::kMsgToAll:
      // The typed crop is taken first, so that Validate judges the numbers now in the fields. If
      // either step fails, the dialog stays open with its controls as they are.
      if (TakeTypedCrop() && form_.Validate()) End(message);
      return;
    case op::kMsgCropSelection:
    case op::kMsgUnit:
      // What was typed counts before the fields show another rectangle.
      TakeTypedCrop();
      // Cleared whatever the read answered: the form takes the new selection or unit next, and
      // refused text must not be read again under it.
      cropTyped_ = false;
      form_.ListenToMessage(message);
      return;
    case op::kMsgLeft:
    case op::kMsgLeft + 1:
    case op::kMsgLeft + 2:
    case op::kMsgLeft + 3:
      // Each key sends its field's message; the fields are read once the
      // editing ends, so that a half-typed number is never refused.
      cropTyped_ = true;
      return;
    default:
      // The form has the first say; messages it does not handle go on to the toolkit's dialog.
      if (!form_.ListenToMessage(message)) kit::Dialog::ListenToMessage(message, param);
  }
}

// The toolkit's lookup is not const while the form's interface is, hence the cast; nothing is
// changed through it.
int32_t OperationDialog::GetValue(int32_t pane) const {
  auto* self = const_cast<OperationDialog*>(this);
  return self->FindPaneAs<kit::Control>(pane, kit::kErrAssert).GetValue();
}

void OperationDialog::SetValue(int32_t pane, int32_t value) {
  FindPaneAs<kit::Control>(pane, kit::kErrAssert).SetValueSilently(value);
}

// Edit fields and static texts are different classes, so the pane's own type decides which one is
// read. A pane of neither kind fails in the second lookup.
std::string OperationDialog::GetText(int32_t pane) const {
  auto* self = const_cast<OperationDialog*>(this);
  kit::Pane& found = self->FindPane(pane, kit::kErrAssert);
  if (auto* field = dynamic_cast<kit::EditField*>(&found)) return field->GetText();
  return self->FindPaneAs<kit::StaticText>(pane, kit::kErrAssert).GetText();
}

void OperationDialog::SetText(int32_t pane, const std::string& text) {
  kit::Pane& found = FindPane(pane, kit::kErrAssert);
  if (auto* field = dynamic_cast<kit::EditField*>(&found))
    field->SetText(text);
  else
    FindPaneAs<kit::StaticText>(pane, kit::kErrAssert).SetText(text);
}

void OperationDialog::Enable(int32_t pane, bool enabled) {
  FindPane(pane, kit::kErrAssert).Widget()->setEnabled(enabled);
}

// Sets the names and the range 1 to the item count, but does not choose an item.
void OperationDialog::SetItems(int32_t pane, const std::vector<std::string>& items) {
  auto& popup = FindPaneAs<kit::PopupMenu>(pane, kit::kErrAssert);
  popup.SetNames(items);
  popup.SetMinValue(1);
  popup.SetMaxValue(int32_t(items.size()));
}

void OperationDialog::SetIcon(int32_t pane, int32_t iconId) {
  auto& picture = FindPaneAs<kit::StaticText>(pane, kit::kErrAssert);
  // The orientation pictures are this dialog's own: their numbers are also
  // the paper-colour button's icons.
  const int32_t code = iconId - op::kFirstOrientationIcon;
  // Codes 0 to 7 are drawn here, and other numbers come from the toolkit's icons. With the first
  // picture at 610, icon 613 has code 3.
  const QIcon icon =
      code >= 0 && code < 8 ? OrientationPicture(OrientationCode(code)) : kit::IconForId(iconId);
  // Asking for the widget's own ratio selects the pixmap drawn for it, so the picture stays sharp
  // on dense screens.
  picture.setPixmap(icon.pixmap(QSize(64, 64), picture.devicePixelRatioF()));
  picture.setProperty("iconId", iconId);
}

}  // namespace viewer
