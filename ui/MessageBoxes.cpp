/*
 * Shows warnings, alerts and questions as modal boxes, and supplies a plainer set that does
 * without the layouts. Show and Ask first check that a box may run, then call RunMessageBox:
 * PutText builds the layout and puts in the text, FitText makes room for it, and the message of
 * the button pressed comes back as the answer. The default classes use the toolkit's standard
 * alert, or stderr where no box may run. RegisterMessageBoxLayouts has to come before the first
 * box built from a layout.
 */
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QThread>
#include <cstdio>

#include "platform/core/CoreHelper.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/Windows.h"

namespace ui {
namespace {

constexpr kit::PaneIDT kTextPane = 1;
constexpr kit::PaneIDT kAffirmativeButton = 2;
constexpr kit::PaneIDT kNegativeButton = 3;
constexpr int kWidth = 460;
constexpr int kMargin = 20;
constexpr int kTextHeight = 64;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 26;
// The box's picture (caution for the warning and the alert, a question
// mark for the questions) at the left of its text.
constexpr int kPictureSide = 32;
// Margin, picture and margin make 72, which leaves 460 - 72 - 20 = 368 pixels for the text.
constexpr int kTextLeft = kMargin * 2 + kPictureSide;
// Past this height the dialog stops growing with its text and scrolls it.
constexpr int kMaxTextHeight = 560;

// A null `negative` makes a box with one button. The height is 150: text from 20 to 84, buttons
// from 104 to 130 and a margin of 20 below.
kit::Layout BoxLayout(int layoutId, const char* affirmative, const char* negative) {
  kit::Layout layout;
  layout.layoutId = layoutId;
  layout.size = QSize(kWidth, kMargin * 3 + kTextHeight + kButtonHeight);
  const int buttonTop = kMargin * 2 + kTextHeight;
  layout.panes.push_back(
      {.classId = kit::classid::kStaticText,
       .id = kTextPane,
       .frame = QRect(kTextLeft, kMargin, kWidth - kTextLeft - kMargin, kTextHeight)});
  layout.panes.push_back(
      {.classId = kit::classid::kPushButton,
       .id = kAffirmativeButton,
       .frame = QRect(kWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight),
       .text = affirmative,
       .message = kit::kMsgOK});
  layout.listenTo.push_back(kAffirmativeButton);
  if (negative) {
    // Its x is 460 - 232 + 10 = 238, so it ends at 334, 10 pixels short of the affirmative button
    // at 344.
    layout.panes.push_back({.classId = kit::classid::kPushButton,
                            .id = kNegativeButton,
                            .frame = QRect(kWidth - 2 * (kMargin + kButtonWidth) + kMargin / 2,
                                           buttonTop, kButtonWidth, kButtonHeight),
                            .text = negative,
                            .message = kit::kMsgCancel});
    layout.listenTo.push_back(kNegativeButton);
  }
  return layout;
}

bool IsQuestion(int layoutId) {
  return layoutId == kOKCancelLayout || layoutId == kYesNoLayout;
}

// Has to run before the dialog is shown, since Qt does not by itself show a child added to a
// visible parent. The pixmap is asked for at the dialog's pixel ratio to stay sharp on dense
// screens.
void ShowPicture(kit::Dialog& dialog, int layoutId) {
  const QIcon picture = dialog.style()->standardIcon(
      IsQuestion(layoutId) ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxWarning, nullptr,
      &dialog);
  auto* label = new QLabel(&dialog);  // the dialog owns it
  label->setObjectName("picture");
  label->setPixmap(picture.pixmap(QSize(kPictureSide, kPictureSide), dialog.devicePixelRatioF()));
  label->setGeometry(kMargin, kMargin, kPictureSide, kPictureSide);
}

// Grows the text pane (and the dialog, buttons moving down) to the text's
// wrapped height.
void FitText(kit::Dialog& dialog, kit::StaticText& text) {
  // Wrapping goes on before the height is measured; otherwise long lines would count as one line
  // each.
  text.setWordWrap(true);
  text.setTextInteractionFlags(Qt::TextSelectableByMouse);
  const int wanted = std::min(text.heightForWidth(text.width()), kMaxTextHeight);
  // A box only ever grows. A text 200 high grows the pane of 64 by 136, which moves the buttons
  // from 104 to 240 and makes the dialog 286 high.
  const int grow = wanted - text.height();
  if (grow <= 0) return;
  text.resize(text.width(), wanted);
  for (kit::PaneIDT id : {kAffirmativeButton, kNegativeButton}) {
    // The warning and the alert have no negative button, so this look-up may answer null.
    if (kit::Pane* button = dialog.FindPaneOrNull(id))
      button->Widget()->move(button->Widget()->pos() + QPoint(0, grow));
  }
  dialog.resize(dialog.width(), dialog.height() + grow);
}

// A word wider than the text pane (a long path) cannot wrap and was cut at
// the pane's edge: it is elided in the middle, so that both of its ends
// show. True when a word was.
bool ElideLongWords(QString& text, const QFontMetrics& metrics, int width) {
  bool elided = false;
  // Splitting keeps empty parts, so joining with the same characters restores blank lines and runs
  // of spaces.
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    QStringList words = line.split(' ');
    for (QString& word : words) {
      if (metrics.horizontalAdvance(word) <= width) continue;
      word = metrics.elidedText(word, Qt::ElideMiddle, width);
      elided = true;
    }
    line = words.join(' ');
  }
  if (elided) text = lines.join('\n');
  return elided;
}

// The askers compare the answer with 1, which stands for the first button, so the affirmative
// title has to come first in `buttons`.
int AskStandardAlert(kit::AlertKind kind, const char* text, std::vector<std::string> buttons) {
  kit::AlertRequest request;
  request.kind = kind;
  request.message = MessageBoxText(text);
  request.buttons = std::move(buttons);
  return kit::GetStandardDialogs().Alert(request);
}

void ToStandardError(const char* kind, const char* text) {
  std::fprintf(stderr, "%s: %s\n", kind, MessageBoxText(text).c_str());
}

}  // namespace

void RegisterMessageBoxLayouts() {
  kit::Registrar::RegisterLayout(kWarningLayout,
                                 [] { return BoxLayout(kWarningLayout, "OK", nullptr); });
  kit::Registrar::RegisterLayout(kAlertLayout,
                                 [] { return BoxLayout(kAlertLayout, "OK", nullptr); });
  kit::Registrar::RegisterLayout(kOKCancelLayout,
                                 [] { return BoxLayout(kOKCancelLayout, "OK", "Cancel"); });
  // Yes sends the same message as OK, and No the same as Cancel, so both askers can test for
  // kMsgOK.
  kit::Registrar::RegisterLayout(kYesNoLayout, [] { return BoxLayout(kYesNoLayout, "Yes", "No"); });
}

bool CanShowBoxes() {
  // The cast gives null both when there is no application and when it is a plain QCoreApplication,
  // which has no widgets.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

namespace {

// The text pane of a box as it shows the text: long words elided (the whole
// text in the tool tip), wrapped.
kit::StaticText& PutText(kit::Dialog& dialog, int layoutId, const char* text) {
  // A box may be raised before anything else has registered the toolkit's classes, and the
  // layout's panes need them.
  if (!kit::Registrar::IsRegistered(kit::classid::kStaticText))
    kit::Registrar::RegisterStandardClasses();
  kit::BuildLayout(layoutId, &dialog, &dialog);
  auto& pane = dialog.FindPaneAs<kit::StaticText>(kTextPane, kit::kErrAssert);
  const std::string whole = MessageBoxText(text);
  QString shown = QString::fromStdString(whole);
  // Plain text keeps a message containing something like <b> from being read as markup.
  pane.setTextFormat(Qt::PlainText);
  pane.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The whole text stays at hand in the tool tip.
  if (ElideLongWords(shown, pane.fontMetrics(), pane.contentsRect().width() - 2))
    pane.setToolTip(QString::fromStdString(whole));
  pane.SetText(shown.toStdString());
  // The pane belongs to the dialog, so the reference is good only while the dialog lives.
  return pane;
}

}  // namespace

// Builds a warning box without running it, so that the text is measured after the same elision and
// in the same font as in the real one. It creates widgets and therefore has to be called on the
// application's thread.
bool FitsWarningBox(const std::string& text) {
  kit::Dialog dialog(kWarningLayout, QApplication::applicationDisplayName().toStdString());
  kit::StaticText& pane = PutText(dialog, kWarningLayout, text.c_str());
  // The text's wrapped height as the pane draws it, a carriage return
  // starting a line.
  QString shown = QString::fromStdString(pane.GetText());
  shown.replace('\r', '\n');
  // The height of 1 << 20, about a million pixels, leaves the width as the only limit. A text 560
  // high still fits, one of 561 does not.
  const QRect area(0, 0, pane.contentsRect().width(), 1 << 20);
  return pane.fontMetrics().boundingRect(area, Qt::TextWordWrap, shown).height() <= kMaxTextHeight;
}

// Callers check CanShowBoxes first. The text goes in before FitText, which measures it, and the
// buttons are set up only after PutText has built them.
int RunMessageBox(int layoutId, const char* text) {
  kit::Dialog dialog(layoutId, QApplication::applicationDisplayName().toStdString());
  kit::StaticText& pane = PutText(dialog, layoutId, text);
  FitText(dialog, pane);
  ShowPicture(dialog, layoutId);
  dialog.SetDefaultButton(kAffirmativeButton);
  if (IsQuestion(layoutId)) {
    dialog.SetCancelButton(kNegativeButton);
  } else {
    // The warning and the alert stay up until their OK button is pressed.
    dialog.SetEndMessages({kit::kMsgOK});
  }
  return kit::RunModal(dialog);
}

// Made on the first call and shared by all later ones, like the three below.
CVTWarningDialog& ViewerWarningDialog() {
  static CVTWarningDialog box;
  return box;
}
CVTAlertDialog& ViewerAlertDialog() {
  static CVTAlertDialog box;
  return box;
}
CVTYesNoDialog& ViewerYesNoDialog() {
  static CVTYesNoDialog box;
  return box;
}
CVTOKCancelDialog& ViewerOKCancelDialog() {
  static CVTOKCancelDialog box;
  return box;
}

SMessageBoxSet ViewerMessageBoxes() {
  return {.alert = &ViewerAlertDialog(),
          .warning = &ViewerWarningDialog(),
          .yesNo = &ViewerYesNoDialog(),
          .okCancel = &ViewerOKCancelDialog()};
}

// The objects are static because the installed pointers are used after this function has returned.
void InstallDefaultMessageBoxes() {
  static CDefaultWarningDialogImp warning;
  static CDefaultAlertDialogImp alert;
  static CDefaultYesNoDialogImp yesNo;
  static CDefaultOKCancelDialogImp okCancel;
  InstallMessageBoxes(
      {.alert = &alert, .warning = &warning, .yesNo = &yesNo, .okCancel = &okCancel});
}

}  // namespace ui

// Answers false once the box has run; when the text is handed on instead, the answer is Defer's.
bool CVTWarningDialog::Show(const char* text) {
  if (!CMacCoreHelper::IsMainThread() || !ui::CanShowBoxes()) return Defer(text);
  ui::RunMessageBox(ui::kWarningLayout, text);
  return false;
}

// A null text becomes an empty one before it reaches the helper.
bool CVTWarningDialog::Defer(const char* text) {
  return CMacCoreHelper::PostDeferredWarning(text ? text : "");
}

// Unlike the warning, an alert is not deferred: where no box may run, it returns at once.
bool CVTAlertDialog::Show(const char* message) {
  if (!ui::CanShowBoxes()) return false;
  ui::RunMessageBox(ui::kAlertLayout, message);
  return false;
}

// Only a press of Yes answers true; where no box may run, the answer is No without asking.
bool CVTYesNoDialog::Ask(const char* question) {
  if (!ui::CanShowBoxes()) return false;
  return ui::RunMessageBox(ui::kYesNoLayout, question) == kit::kMsgOK;
}

// Follows the same rule, with OK as the one button that answers true.
bool CVTOKCancelDialog::Ask(const char* question) {
  if (!ui::CanShowBoxes()) return false;
  return ui::RunMessageBox(ui::kOKCancelLayout, question) == kit::kMsgOK;
}

bool CDefaultWarningDialogImp::Show(const char* text) {
  if (ui::CanShowBoxes())
    ui::AskStandardAlert(kit::AlertKind::Stop, text, {"OK"});
  else
    ui::ToStandardError("warning", text);
  return false;
}

bool CDefaultAlertDialogImp::Show(const char* message) {
  if (ui::CanShowBoxes())
    ui::AskStandardAlert(kit::AlertKind::Stop, message, {"OK"});
  else
    ui::ToStandardError("alert", message);
  return false;
}

bool CDefaultYesNoDialogImp::Ask(const char* question) {
  if (!ui::CanShowBoxes()) {
    ui::ToStandardError("question (answered No)", question);
    return false;
  }
  // Yes is the first title, so it is answer 1; any other answer counts as No.
  return ui::AskStandardAlert(kit::AlertKind::Note, question, {"Yes", "No"}) == 1;
}

bool CDefaultOKCancelDialogImp::Ask(const char* question) {
  if (!ui::CanShowBoxes()) {
    ui::ToStandardError("question (answered Cancel)", question);
    return false;
  }
  return ui::AskStandardAlert(kit::AlertKind::Note, question, {"OK", "Cancel"}) == 1;
}
