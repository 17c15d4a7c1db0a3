// The call-backs that ask the user: log-in dialogs, a text with an option,
// the timed notice and the file choosers.

#include <QApplication>
#include <QThread>
#include <memory>

#include "app/ui/VeltraneUI.h"
#include "foundation/Text.h"
#include "platform/clock/Ticks.h"
#include "platform/files/Volumes.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"

namespace {

namespace vd = viewer::dialog;

// A dialog of that layout, built and listening to its own controls.
std::unique_ptr<kit::Dialog> MakeDialog(kit::PaneIDT layoutId, QWidget* parent) {
  auto dialog = std::make_unique<kit::Dialog>(layoutId, "", parent);
  kit::BuildLayout(layoutId, dialog.get(), dialog.get());
  const kit::Layout layout = kit::Registrar::GetLayout(layoutId);
  if (!layout.title.empty()) dialog->setWindowTitle(QString::fromStdString(layout.title));
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (auto* control = dynamic_cast<kit::Control*>(child)) control->AddListener(dialog.get());
  return dialog;
}

// The text as the caller's 128-byte buffers held it: at most 127 bytes,
// cut at a character boundary.
std::string BufferText(const std::string& text) {
  return text.substr(0, Utf8CutPoint(text.data(), text.size(), vd::kMaxTextBytes));
}

// A text field of these dialogs; it takes what the caller's buffers hold.
kit::EditField& FieldOf(kit::Dialog& dialog, kit::PaneIDT id) {
  auto& field = dialog.FindPaneAs<kit::EditField>(id, kit::kErrAssert);
  field.SetMaxBytes(vd::kMaxTextBytes);
  return field;
}

// A chosen POSIX path as the caller's full HFS path; false when it has none
// or it is longer than the caller's paths may be.
bool TakeChosenPath(const std::string& posix, std::string& path) {
  const std::optional<std::string> hfs = platform::PosixToHfs(posix);
  if (!hfs || hfs->size() > platform::kMaxHfsPath) return false;
  path = *hfs;
  return true;
}

}  // namespace

void CVeltraneUI::AskLoginChoice(int32_t& choice) {
  auto dialog = MakeDialog(viewer::layout::kLoginChoiceDialog, mainWindow_.get());
  dialog->SetEndMessages({vd::kLogIn, vd::kQuit});
  choice = kit::RunModal(*dialog) == vd::kLogIn ? 0 : 1;
}

bool CVeltraneUI::AskUserAndPassword(std::string& user, std::string& password) {
  auto dialog = MakeDialog(viewer::layout::kLoginDialog, mainWindow_.get());
  dialog->SetEndMessages({vd::kLoginOK, vd::kLoginCancel});
  dialog->SetDefaultButton(3);
  dialog->SetCancelButton(4);
  FieldOf(*dialog, vd::kUserField).SetText(BufferText(user));
  FieldOf(*dialog, vd::kPasswordField).SetText(BufferText(password));
  FieldOf(*dialog, vd::kPasswordField).setEchoMode(QLineEdit::Password);
  const kit::MessageT answer = kit::RunModal(*dialog);
  // The typed texts come back either way.
  user = BufferText(FieldOf(*dialog, vd::kUserField).GetText());
  password = BufferText(FieldOf(*dialog, vd::kPasswordField).GetText());
  return answer == vd::kLoginOK;
}

bool CVeltraneUI::AskPassword(std::string& password) {
  auto dialog = MakeDialog(viewer::layout::kPasswordDialog, mainWindow_.get());
  dialog->SetEndMessages({vd::kLoginOK, vd::kLoginCancel});
  dialog->SetDefaultButton(3);
  dialog->SetCancelButton(4);
  FieldOf(*dialog, vd::kPasswordField).SetText(BufferText(password));
  FieldOf(*dialog, vd::kPasswordField).setEchoMode(QLineEdit::Password);
  const kit::MessageT answer = kit::RunModal(*dialog);
  password = BufferText(FieldOf(*dialog, vd::kPasswordField).GetText());
  return answer == vd::kLoginOK;
}

bool CVeltraneUI::AskTextAndOption(std::string& text, uint8_t& option) {
  auto dialog = MakeDialog(viewer::layout::kTextAndOptionDialog, mainWindow_.get());
  dialog->SetDefaultButton(2);
  dialog->SetCancelButton(3);
  kit::EditField& field = FieldOf(*dialog, vd::kTextField);
  field.SetText(BufferText(text));
  field.selectAll();
  field.setFocus();
  auto& box = dialog->FindPaneAs<kit::CheckBox>(vd::kOptionBox);
  box.SetValueSilently(option ? 1 : 0);
  if (kit::RunModal(*dialog) != kit::kMsgOK) return false;
  text = BufferText(field.GetText());
  option = box.GetValue() ? 1 : 0;
  return true;
}

void CVeltraneUI::ShowTimedDialog(int32_t milliseconds) {
  auto dialog = MakeDialog(viewer::layout::kTimedDialog, mainWindow_.get());
  dialog->show();
  const uint64_t ticks = milliseconds > 0 ? uint64_t(milliseconds) * 60 / 1000 : 0;
  const uint64_t end = platform::Ticks() + ticks;
  // The dialog's events run at least once.
  do {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ++timedDialogPasses_;
    if (platform::Ticks() < end) QThread::msleep(5);
  } while (platform::Ticks() < end);
  dialog->hide();
}

bool CVeltraneUI::ChooseFileToOpen(std::string& path) {
  std::string chosen;
  if (!kit::GetStandardDialogs().ChooseFile("", chosen)) return false;
  return TakeChosenPath(chosen, path);
}

bool CVeltraneUI::ChooseFileToSave(std::string& path) {
  std::string chosen;
  std::string name = path.empty() ? "Untitled.xml" : path;
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) name += ".xml";
  if (!kit::GetStandardDialogs().ChooseSaveFile("", name, chosen)) return false;
  return TakeChosenPath(chosen, path);
}
