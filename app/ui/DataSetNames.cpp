/*
 * Builds a name dialog from the layout registered under its id, fills its field, and runs it
 * modally before reading the typed text back.
 */
#include "app/ui/DataSetNames.h"

#include <memory>

#include "app/ui/DataSetLayouts.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Windows.h"

namespace viewer::dataset {

bool AskForOneString(kit::PaneIDT dialogId, QWidget* parent, std::string& name) {
  auto dialog = std::make_unique<kit::Dialog>(dialogId, "", parent);
  kit::BuildLayout(dialogId, dialog.get(), dialog.get());
  const kit::Layout layout = kit::Registrar::GetLayout(dialogId);
  if (!layout.title.empty())
    dialog->setWindowTitle(QString::fromUtf8(TranslateText(layout.title.c_str())));
  // The name dialogs' layouts carry no listenTo ids, so the dialog is made the listener of each
  // control here, before it runs.
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (auto* control = dynamic_cast<kit::Control*>(child)) control->AddListener(dialog.get());
  dialog->SetDefaultButton(2);
  dialog->SetCancelButton(3);
  auto& field = dialog->FindPaneAs<kit::EditField>(kNameField);
  field.SetMaxBytes(kMaxNameBytes);
  field.SetText(name.substr(0, Utf8CutPoint(name.data(), name.size(), kMaxNameBytes)));
  field.selectAll();
  field.setFocus();
  if (kit::RunModal(*dialog) != kit::kMsgOK) return false;
  const std::string typed = field.GetText();
  // The cut is repeated on the way out, so the byte limit holds whatever the field returns.
  name = typed.substr(0, Utf8CutPoint(typed.data(), typed.size(), kMaxNameBytes));
  return true;
}

}  // namespace viewer::dataset
